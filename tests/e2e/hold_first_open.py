#!/usr/bin/env python3
"""Another program that makes a folder at the very moment the window's task first opens an archive.

    hold_first_open.py ARCHIVE FOLDER

Holds the first open of ARCHIVE by any process (a permission event of fanotify, which needs
CAP_SYS_ADMIN: the test runs as root) until FOLDER exists with a file mine.txt of its own, then lets
that open and every later one through. Prints "armed" once it waits, "made" once the folder is
there. It ends by itself after the first open, or after 120 s without one."""
import ctypes
import os
import select
import struct
import sys

FAN_CLASS_CONTENT = 0x04
FAN_CLOEXEC = 0x01
FAN_MARK_ADD = 0x01
FAN_OPEN_PERM = 0x00010000
FAN_ALLOW = 0x01
AT_FDCWD = -100

archive, folder = sys.argv[1], sys.argv[2]
libc = ctypes.CDLL("libc.so.6", use_errno=True)
libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64, ctypes.c_int, ctypes.c_char_p]
watch = libc.fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, os.O_RDONLY)
if watch < 0 or libc.fanotify_mark(watch, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, archive.encode()) != 0:
    print("error=fanotify: " + os.strerror(ctypes.get_errno()), flush=True)
    sys.exit(1)
print("armed", flush=True)
ready, _, _ = select.select([watch], [], [], 120)
if not ready:
    print("error=no open of the archive within 120 s", flush=True)
    sys.exit(1)
data = os.read(watch, 4096)
os.makedirs(folder)
with open(os.path.join(folder, "mine.txt"), "w") as mine:
    mine.write("the user's own\n")
# Every event read is answered, the first only now that the folder stands.
offset = 0
while offset + 24 <= len(data):
    length, _, _, _, _, fd, _ = struct.unpack_from("<IBBHQii", data, offset)
    os.write(watch, struct.pack("<iI", fd, FAN_ALLOW))
    os.close(fd)
    offset += length
os.close(watch)
print("made", flush=True)
