#!/usr/bin/env python3
# Groups the reports of ThreadSanitizer logs (TSAN_OPTIONS=log_path=...) by the top frame and the
# first frame of our own code on each side, most frequent first, and says whose race each is.
#
# Each side of a report is an access someone made: the first frame under the sanitizer's own
# (its interceptors: memcpy, free, operator new...) says who. A frame of a shared library that is
# not ours means the access was made inside the distribution's Qt, HarfBuzz or C library, which
# are not instrumented: their locks and atomics order their accesses in ways the sanitizer cannot
# see (Qt's raster painting threads freeing what the window thread allocates next, its reference
# counts, HarfBuzz's language cache). The order bridge's wrappers stand for the Qt functions they
# wrap. A report is "ours" only when both sides were made by code of our build (our sources, and
# the Qt and standard templates compiled into them) with a frame of our own sources among the
# frames of our build that made the access: those are races of ours. An access made by Qt's
# templates alone, down to where Qt's library called them (a thread engine's kernel freeing
# itself, a future's results cleared by its last holder), is Qt's own machinery, ordered by its
# library. The rest is listed as "qt". Usage: triage.py [--gate] <log file>...
# With --gate the exit status is 1 when any report is ours.
import collections
import re
import sys

OURS = re.compile(r'morvane::|^Test[A-Z]\w*::|\(anonymous namespace\)::')
MACHINERY = re.compile(
    r'QtPrivate::|QFutureInterface|QtConcurrent::|QArrayData|QSharedData|QBasicAtomic|QAtomic|'
    r'QWaitCondition|QMutex|QThread|QTest|QPromise|QFuture<|QFutureWatcher|QtSharedPointer|'
    r'QObject::|QMetaObject|QCoreApplication|operator delete|operator new|^free$|^malloc$|^realloc$|'
    r'^memmove$|^memcpy$|^memset$|^pthread_')
FRAME = re.compile(
    r'^\s+#\d+ (?P<function>.*?) (?P<location>\S+) \((?P<module>[^()]+?)\+0x[0-9a-f]+\)\s*$')
# The sanitizer's own library.
SANITIZER = re.compile(r'(^|/)libtsan\.so[.\d]*$')
# A place in our sources: a file of the project's src or tests folder, not a system header.
OUR_SOURCE = re.compile(r'^/(?!usr/).*/(src|tests)/')
OUR_LIBRARY = re.compile(r'(^|/)libmorvane[\w.-]*\.so[.\d]*$')
SHARED_LIBRARY = re.compile(r'\.so(\.\d+)*$')


def access_stacks(report):
    access = re.compile(r'^\s+(Previous |)(atomic |Atomic |)(read|write|Read|Write) of size', re.M)
    return [block[found.start():] for block in re.split(r'\n\s*\n', report)
            if (found := access.search(block))]


def frames_of(block):
    return [(m.group('function'), m.group('location'), m.group('module'))
            for m in map(FRAME.match, block.splitlines()) if m]


def of_our_build(module):
    return not SHARED_LIBRARY.search(module) or bool(OUR_LIBRARY.search(module))


def of_our_sources(function, location):
    return bool(OUR_SOURCE.search(location)) or bool(
        OURS.search(function) and not MACHINERY.search(function))


def made_by_us(frames):
    """Whether the access was made by code of our build; None when its stack was not kept."""
    made = [frame for frame in frames if not SANITIZER.search(frame[2])]
    if not made:
        return None
    if not of_our_build(made[0][2]):
        return False
    for function, location, module in made:
        if not of_our_build(module):
            return False
        if of_our_sources(function, location):
            return True
    return False


def key_of(frames):
    top = frames[0][0] if frames else '[stack not restored]'
    ours = next((f for f, _, _ in frames if OURS.search(f) and not MACHINERY.search(f)), None)
    return top[:100], (ours or '-')[:160]


def main(arguments):
    gate = '--gate' in arguments
    paths = [a for a in arguments if a != '--gate']
    groups = collections.defaultdict(list)
    for path in paths:
        with open(path, errors='replace') as log:
            for report in log.read().split('==================')[1:]:
                found = re.search(r'WARNING: ThreadSanitizer: ([^(\n]+)', report)
                if not found:
                    continue
                stacks = [frames_of(block) for block in access_stacks(report)[:2]]
                makers = [made_by_us(frames) for frames in stacks]
                # A side whose stack was not kept is taken as ours when the other side is:
                # nothing shows it was not.
                ours = bool(makers) and any(makers) and all(m is not False for m in makers)
                sides = tuple(key_of(frames) for frames in stacks)
                groups[(ours, found.group(1).strip(), sides)].append(path)
    ours_count = 0
    for (ours, kind, sides), found_in in sorted(groups.items(), key=lambda item: -len(item[1])):
        ours_count += len(found_in) if ours else 0
        print(f"{'ours' if ours else 'qt  '} {len(found_in):4d} {kind}   e.g. {found_in[0]}")
        for top, first_ours in sides:
            print(f'        at {top}\n           {first_ours}')
    total = sum(len(found_in) for found_in in groups.values())
    print(f'{total} reports, {ours_count} of them ours')
    return 1 if gate and ours_count else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
