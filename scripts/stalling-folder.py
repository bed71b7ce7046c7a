#!/usr/bin/python3
"""stalling-folder.py SOURCE MOUNTPOINT SECONDS [-f]

Shows the folder SOURCE at MOUNTPOINT (read only) as a network share that
stalls: every file-system call sleeps SECONDS before it is answered. Used to
measure how the show and the dialog behave on a slow disk. Needs fuse3 and
python3-fuse (scripts/setup-debian.sh installs both); unmount with
`fusermount3 -u MOUNTPOINT`.
"""
import errno
import os
import sys
import time

import fuse

fuse.fuse_python_api = (0, 2)


class StallingFolder(fuse.Fuse):
    def __init__(self, source, delay, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.source = source
        self.delay = delay

    def real(self, path):
        return self.source + path

    def stall(self):
        time.sleep(self.delay)

    def getattr(self, path):
        self.stall()
        try:
            return os.lstat(self.real(path))
        except OSError as error:
            return -error.errno

    def readlink(self, path):
        self.stall()
        return os.readlink(self.real(path))

    def readdir(self, path, offset):
        self.stall()
        for name in [".", ".."] + os.listdir(self.real(path)):
            yield fuse.Direntry(name)

    def access(self, path, mode):
        self.stall()
        if not os.access(self.real(path), mode):
            return -errno.EACCES
        return 0

    def open(self, path, flags):
        self.stall()
        if flags & (os.O_WRONLY | os.O_RDWR):
            return -errno.EROFS
        return 0

    def read(self, path, size, offset):
        self.stall()
        with open(self.real(path), "rb") as file:
            file.seek(offset)
            return file.read(size)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    source, mountpoint, delay = os.path.abspath(sys.argv[1]), sys.argv[2], float(sys.argv[3])
    server = StallingFolder(source, delay, version="%prog " + fuse.__version__, dash_s_do="setsingle")
    server.multithreaded = True
    server.parse([mountpoint, "-o", "ro,allow_other"] + sys.argv[4:], errex=1)
    server.main()


if __name__ == "__main__":
    main()
