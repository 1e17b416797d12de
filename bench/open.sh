#!/usr/bin/env bash
# Opens a 20 MB plain-text file in vermilox7 and in featherpad (a lean Qt editor), turn about,
# on one X server with a window manager, and prints for each the median time from launch to an
# idle window (its window shown and the program using no processor time for half a second) and
# the median peak memory (VmHWM), then the ratios vermilox7 / featherpad (goals: time at most
# 1.0, memory at most 1.5).
# Usage: bench/open.sh [BUILD_DIR]   (VX_BENCH_RUNS, default 3; VX_BENCH_MB, default 20, or
#        VX_BENCH_KB for a small file; VX_BENCH_COLD=1 drops the page cache before each launch,
#        as root, so that each program is read from disk as after a reboot)
# The peer is installed here when missing (apt-get, as root); the build's scripts do not need it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-${VX_BUILD_DIR:-$root/build}}" && pwd)
app=$build/bin/vermilox7
[ -x "$app" ] || { echo "open.sh: $app is missing; build the vermilox7 target"; exit 1; }
if ! command -v featherpad >/dev/null; then
    if [ "$(id -u)" = 0 ]; then
        apt-get install -y -qq featherpad >/dev/null
    else
        echo "open.sh: featherpad is missing (apt-get install featherpad); skipped"
        exit 0
    fi
fi
for tool in xvfb-run openbox xdotool dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "open.sh: $tool is missing (scripts/bootstrap)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VX_OPEN_WORK=$work VX_OPEN_APP=$app
xvfb-run -a -s '-screen 0 1600x1000x24' dbus-run-session -- python3 - <<'PY'
import os, statistics, subprocess, sys, time

work, app = os.environ['VX_OPEN_WORK'], os.environ['VX_OPEN_APP']
runs = int(os.environ.get('VX_BENCH_RUNS', '3'))
size = (int(os.environ['VX_BENCH_KB']) * 1024 if os.environ.get('VX_BENCH_KB')
        else int(os.environ.get('VX_BENCH_MB', '20')) * 1024 * 1024)
cold = os.environ.get('VX_BENCH_COLD') == '1'
path = os.path.join(work, 'large.txt')
paragraph = ('Permission is hereby granted, free of charge, to any person obtaining a copy of '
             'this software and associated documentation files, to deal in the software '
             'without restriction, including without limitation the rights to use, copy, '
             'modify, merge, publish, distribute and sell copies of the software.\n'
             'The above notice shall be included in all copies.\n\n')
with open(path, 'w') as f:
    f.write((paragraph * (size // len(paragraph) + 1))[:size])

wm = subprocess.Popen(['openbox', '--sm-disable'], stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL)
time.sleep(0.5)
clock_tick = os.sysconf('SC_CLK_TCK')


def cpu_ticks(pid):
    with open(f'/proc/{pid}/stat') as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return int(fields[11]) + int(fields[12])


def peak_kb(pid):
    with open(f'/proc/{pid}/status') as f:
        for line in f:
            if line.startswith('VmHWM:'):
                return int(line.split()[1])
    return 0


def window_shown(pid):
    out = subprocess.run(['xdotool', 'search', '--onlyvisible', '--pid', str(pid), '--name',
                          'large'], capture_output=True, text=True).stdout
    return bool(out.split())


def open_once(name, command):
    home = os.path.join(work, f'home-{name}')
    env = dict(os.environ)
    for key, folder in {'HOME': '', 'XDG_CONFIG_HOME': 'config', 'XDG_DATA_HOME': 'data',
                        'XDG_CACHE_HOME': 'cache', 'XDG_RUNTIME_DIR': 'runtime'}.items():
        env[key] = os.path.join(home, folder)
        os.makedirs(env[key], mode=0o700, exist_ok=True)
    env['QT_QPA_PLATFORM'] = 'xcb'
    if cold:
        subprocess.run(['sync'])
        with open('/proc/sys/vm/drop_caches', 'w') as f:
            f.write('3\n')
    start = time.monotonic()
    process = subprocess.Popen(command + [path], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, cwd=home)
    try:
        deadline = start + 120
        while not window_shown(process.pid):
            if time.monotonic() > deadline or process.poll() is not None:
                raise RuntimeError(f'{name} showed no window')
            time.sleep(0.02)
        # Idle: no processor time used for half a second; the time is when it last worked.
        last, last_change = cpu_ticks(process.pid), time.monotonic()
        while time.monotonic() - last_change < 0.5:
            time.sleep(0.02)
            now = cpu_ticks(process.pid)
            if now != last:
                last, last_change = now, time.monotonic()
            if time.monotonic() > deadline:
                raise RuntimeError(f'{name} never became idle')
        return last_change - start, peak_kb(process.pid) / 1024.0
    finally:
        process.kill()
        process.wait()
        subprocess.run(['rm', '-rf', home])


peers = [('vermilox7', [app]), ('featherpad', ['featherpad', '--standalone'])]
results = {name: ([], []) for name, _ in peers}
for _ in range(runs):
    for name, command in peers:
        seconds, megabytes = open_once(name, command)
        results[name][0].append(seconds)
        results[name][1].append(megabytes)
median = {name: (statistics.median(t), statistics.median(m)) for name, (t, m) in results.items()}
label = (f'{size // (1024 * 1024)} MB' if size >= 1024 * 1024 else f'{size // 1024} KB') + (
    ' cold' if cold else '')
for name, (seconds, megabytes) in median.items():
    print(f'open {label}  {name:<11} {seconds:6.2f} s to an idle window   peak {megabytes:6.0f} MB'
          f'   (runs: {", ".join(f"{t:.2f}" for t in results[name][0])})')
# Each run of one program is paired with the run of the other right after it, so that a busy
# machine weighs on both alike; the ratio is the median of the pairs'.
ours, peer = results['vermilox7'], results['featherpad']
time_ratio = statistics.median(a / b for a, b in zip(ours[0], peer[0]))
memory_ratio = statistics.median(a / b for a, b in zip(ours[1], peer[1]))
# A small file measures the launch itself, where the goal is 1.5; a large one the opening.
goal = 1.5 if size < 1024 * 1024 else 1.0
print(f'open {label}  ratio time min {min(a / b for a, b in zip(ours[0], peer[0])):.2f} '
      f'median {time_ratio:.2f} (goal <= {goal})   ratio memory {memory_ratio:.2f} (goal <= 1.5)')
wm.terminate()
PY
