#!/usr/bin/env python3
"""Where the model pass's instructions go, from two callgrind runs of
model_pass_profile (one dump per step and frame):
  MAIN: the rasterizer on threads of its own; only the main thread is counted:
        vertex shading (code the driver compiles: anonymous), clipping,
        primitive set-up and binning (the driver's own code).
  ALL:  no rasterizer threads (LP_NUM_THREADS=0): the whole pass on one thread.
The rasterizer's share is ALL less MAIN: of it, the driver's own code is
coverage (which 4 x 4 blocks a triangle touches, and their masks), the
compiled code is the fragment programs (depth test and writes included).
  model_pass_split.py MAIN_PREFIX ALL_PREFIX FRAMES
"""
import collections
import glob
import re
import sys

DRIVER = "swrast_dri.so"


def self_costs(path):
    """Self instructions of one dump by kind of code: compiled (anonymous), driver, other."""
    names = {}
    current = ""
    costs = collections.Counter()
    skip = False
    step = None
    with open(path) as f:
        for line in f:
            if line.startswith("desc: Trigger: Client Request: "):
                step = line.split(": ", 3)[-1].strip()
            m = re.match(r"^(c?ob)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
            if m:
                if m.group(3) is not None:
                    names[m.group(2)] = m.group(3)
                if m.group(1) == "ob":
                    current = names.get(m.group(2), "")
                continue
            if line.startswith("calls="):
                skip = True  # the next cost line is the call's inclusive cost
                continue
            if line[:1].isdigit() or line[:1] in "+-*":
                if skip:
                    skip = False
                    continue
                fields = line.split()
                if len(fields) >= 2:
                    kind = "compiled" if current in ("???", "") else ("driver" if current.endswith(DRIVER) else "other")
                    costs[kind] += int(fields[1])
    return step, costs


def by_step(prefix):
    steps = collections.defaultdict(collections.Counter)
    for path in glob.glob(prefix + ".*"):
        step, costs = self_costs(path)
        if step is not None:
            steps[step].update(costs)
    return steps


def main():
    main_prefix, all_prefix, frames = sys.argv[1], sys.argv[2], int(sys.argv[3])
    on_main, whole = by_step(main_prefix), by_step(all_prefix)
    mega = 1e6 * frames
    print("Model pass, millions of instructions per frame (callgrind, %d frames):" % frames)
    print("  %-11s %9s %9s %9s %9s %9s %9s" % ("step", "vertex", "set-up", "coverage", "fragment", "other", "total"))
    total = collections.Counter()
    for step in ("model", "background", "material", "particles"):
        if step not in on_main and step not in whole:
            continue
        m, a = on_main.get(step, collections.Counter()), whole.get(step, collections.Counter())
        row = collections.Counter({
            "vertex": m["compiled"],
            "set-up": m["driver"],
            "coverage": max(a["driver"] - m["driver"], 0),
            "fragment": max(a["compiled"] - m["compiled"], 0),
            "other": a["other"],
        })
        total.update(row)
        print_row(step, row, mega)
    print_row("pass", total, mega)


def print_row(name, row, mega):
    cells = [row[k] / mega for k in ("vertex", "set-up", "coverage", "fragment", "other")]
    print("  %-11s %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f" % (name, *cells, sum(cells)))


if __name__ == "__main__":
    main()
