# Run by gdb at the program's exit (catch syscall exit_group): counts the
# copies of the bytes in the file named by KEY_NEEDLE_FILE that are left in
# the process's writable memory and prints "key copies: N".
import os

import gdb

needle = open(os.environ["KEY_NEEDLE_FILE"], "rb").read()
inferior = gdb.selected_inferior()
found = 0
places = []
with open("/proc/%d/maps" % inferior.pid) as maps:
    for line in maps:
        parts = line.split()
        start, end = (int(x, 16) for x in parts[0].split("-"))
        name = parts[5] if len(parts) > 5 else ""
        # The program's own read-only text holds no key; the kernel's pages
        # cannot be read.
        if "r" not in parts[1] or name in ("[vvar]", "[vsyscall]"):
            continue
        if name.startswith("/") and "w" not in parts[1]:
            continue
        try:
            data = bytes(inferior.read_memory(start, end - start))
        except gdb.MemoryError:
            continue
        count = data.count(needle)
        if count:
            found += count
            places.append("%s %s: %d" % (parts[0], name, count))
print("key copies: %d" % found)
for place in places:
    print("  " + place)
