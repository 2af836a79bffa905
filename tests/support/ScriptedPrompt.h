// The scripted prompt of the GoogleTest suites: every break of the script
// (PromptScript.h) fails the test, and so does a scripted box that never
// came.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/PromptScript.h"

namespace vexo::test {

class ScriptedPrompt final : public PromptScript {
 public:
  ~ScriptedPrompt() override {
    for (const std::string& caption : Unused()) {
      ADD_FAILURE() << "scripted box never shown" << (caption.empty() ? "" : ": caption \"" + caption + "\"");
    }
  }

 protected:
  void Broken(const std::string& what) override { ADD_FAILURE() << what; }
};

}  // namespace vexo::test
