#!/usr/bin/env python3
# Groups the reports of ThreadSanitizer logs (TSAN_OPTIONS=log_path=...) by the top frame and the
# first frame of our own code on each side, most frequent first. A report with no frame of ours
# on either side is Qt's or the C library's own memory under their own locks, which no suppression
# can name safely (the uninstrumented frames carry no names): it is listed as "qt", the rest as
# "ours". Usage: triage.py <log file>...
import collections
import re
import sys

MACHINERY = re.compile(
    r'QtPrivate::|QFutureInterface|QtConcurrent::|QArrayData|QSharedData|QBasicAtomic|QAtomic|'
    r'QWaitCondition|QMutex|QThread|QTest|QPromise|QFuture<|QFutureWatcher|QtSharedPointer|'
    r'QObject::|QMetaObject|QCoreApplication|operator delete|operator new|^free$|^malloc$|^realloc$|'
    r'^memmove$|^memcpy$|^memset$|^pthread_')
OURS = re.compile(r'morvane::|^Test[A-Z]\w*::|\(anonymous namespace\)::')
FRAME = re.compile(r'^\s+#\d+ (.*?) (?:\S+:\d+|<null>|\S+) \(')


def access_stacks(report):
    access = re.compile(r'^\s+(Previous |)(atomic |Atomic |)(read|write|Read|Write) of size', re.M)
    return [block[found.start():] for block in re.split(r'\n\s*\n', report)
            if (found := access.search(block))]


def key_of(block):
    frames = [m.group(1) for m in map(FRAME.match, block.splitlines()) if m]
    top = frames[0] if frames else '[stack not restored]'
    ours = next((f for f in frames if OURS.search(f) and not MACHINERY.search(f)), None)
    return top[:100], (ours or '-')[:160]


groups = collections.defaultdict(list)
for path in sys.argv[1:]:
    with open(path, errors='replace') as log:
        for report in log.read().split('==================')[1:]:
            found = re.search(r'WARNING: ThreadSanitizer: ([^(\n]+)', report)
            if found:
                sides = tuple(key_of(block) for block in access_stacks(report)[:2])
                groups[(found.group(1).strip(), sides)].append(path)
for (kind, sides), paths in sorted(groups.items(), key=lambda item: -len(item[1])):
    qt = all(ours == '-' for _, ours in sides)
    print(f"{'qt  ' if qt else 'ours'} {len(paths):4d} {kind}   e.g. {paths[0]}")
    for top, ours in sides:
        print(f'        at {top}\n           {ours}')
