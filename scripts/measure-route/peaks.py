"""Samples the peak memory (VmHWM; for the web process, whose peak the kernel may not keep
across its helper threads, also the largest VmRSS seen) of every process under ROOT_PID
until it ends, every 50 ms, and prints "name peak-MB" for each process name.

usage: peaks.py ROOT_PID
"""
import os
import sys
import time

root = int(sys.argv[1])
peaks = {}


def children(pid):
    out = []
    try:
        for task in os.listdir(f'/proc/{pid}/task'):
            with open(f'/proc/{pid}/task/{task}/children') as f:
                out += [int(c) for c in f.read().split()]
    except OSError:
        pass
    return out


def sample(pid):
    try:
        with open(f'/proc/{pid}/comm') as f:
            name = f.read().strip()
        kb = 0
        with open(f'/proc/{pid}/status') as f:
            for line in f:
                if line.startswith(('VmHWM:', 'VmRSS:')):
                    kb = max(kb, int(line.split()[1]))
    except OSError:
        return
    key = (name, pid)
    peaks[key] = max(peaks.get(key, 0), kb)


while os.path.exists(f'/proc/{root}'):
    todo = [root]
    while todo:
        pid = todo.pop()
        sample(pid)
        todo += children(pid)
    time.sleep(0.05)
by_name = {}
for (name, _), kb in peaks.items():
    by_name[name] = max(by_name.get(name, 0), kb)
for name, kb in sorted(by_name.items(), key=lambda x: -x[1]):
    if kb > 50 * 1024:
        print(f'{name} {kb / 1024:.0f}')
