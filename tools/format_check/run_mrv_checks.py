#!/usr/bin/env python3
"""The project-file checks in one run, as CTest runs them: a book made by the program (DRIVER
make-blank and make-book) read here, and every variation written here opened by the program.
The key is drawn afresh for the run and handed to both sides through the program's own setting.

  run_mrv_checks.py DRIVER
"""

import os
import sys
import tempfile

import check_mrv


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    driver = argv[1]
    os.environ["MORVANE_PROJECT_KEY"] = os.urandom(32).hex()
    ok = True
    with tempfile.TemporaryDirectory() as folder:
        for command in ("make-blank", "make-book"):
            book = os.path.join(folder, command + ".mrv")
            if os.spawnv(os.P_WAIT, driver, [driver, command, book]) != 0:
                print("%s failed" % command)
                return 1
            ok &= check_mrv.command_read(book)
        ok &= check_mrv.command_variants(book, driver)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
