// The key in force as the jobs take it: the job's key text, and whether the
// nickname in force may be written into a header. Defined with the Key
// dialog's handlers (app/KeyHandlers.cpp).
#pragma once

#include <cstddef>
#include <string_view>

#include "app/ProgramState.h"

namespace vexo {

// The key in force followed by '0' up to 64 characters, put into
// job_key_text (wiped first) without a copy on the way. A longer key is put
// there as it is, for the request to refuse.
inline constexpr std::size_t kJobKeyLength = 64;
void PutJobKeyText(ProgramState& state);

// True when the key in force is the key saved under the nickname in force:
// its key file loads (LoadKey, with every check of ownership) and holds
// exactly key_text. A key typed by hand, or a key file changed or gone
// since it was loaded, leaves the nickname standing for another key.
bool KeyInForceIsSavedUnderNickname(const ProgramState& state);
// The nickname an encrypt job may write into its header: the nickname in
// force when KeyInForceIsSavedUnderNickname, else empty, so that a header
// never sends a decrypt to a key other than the one used.
std::string_view HeaderNicknameFor(const ProgramState& state);

}  // namespace vexo
