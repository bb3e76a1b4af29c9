#!/usr/bin/env bash
# The split capture on a real Slurm cluster of one node, started here from
# Debian's slurm-wlm and munge with everything in a scratch folder, on
# 127.0.0.1 and ports of its own: a job array of three segments
# (scripts/slurm/segment.sbatch) and the dependent join (join.sbatch), and
# the video against one process, frame by frame. Then the same segments
# through GNU Parallel on this machine (-S :). Runs under kovra-subreaper:
# slurmd's step daemons outlive it.
set -u
capture=$1
source_dir=$2
. "$source_dir/tests/support/show_dir.sh"
. "$source_dir/tests/support/video_compare.sh"
fail() { echo "FAIL: $1"; exit 1; }
for program in munged mungekey slurmctld slurmd sbatch scontrol parallel; do
    command -v "$program" >/dev/null || fail "$program is missing (scripts/install-deps.sh installs it)"
done
dir=$(make_show_dir "$source_dir" 40) || fail "cannot prepare the data folder"
cluster="$dir/cluster"
mkdir -p "$cluster"/{state,spool,log}
# munged wants every folder on its socket's path open to all.
chmod 755 "$dir" "$cluster"
pids=()
stop_cluster() {
    if [ -f "$cluster/slurm.conf" ]; then
        SLURM_CONF="$cluster/slurm.conf" scancel --quiet --user=root 2>/dev/null
    fi
    local pid
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        pid=${pids[i]}
        kill "$pid" 2>/dev/null
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null
    done
    # Step daemons left by slurmd: ours only, by the folder they were started for.
    for pid in $(pgrep -f "slurmstepd.*" 2>/dev/null); do
        grep -q "$cluster" "/proc/$pid/environ" 2>/dev/null && kill -9 "$pid" 2>/dev/null
    done
    rm -rf "$dir"
}
trap stop_cluster EXIT
cd "$dir"

# munge: a key, a daemon with its socket, seed and log here.
mungekey -c -k "$cluster/munge.key" || fail "mungekey failed"
socket="$cluster/munge.socket"
munged -F --socket="$socket" --key-file="$cluster/munge.key" --pid-file="$cluster/munged.pid" \
    --seed-file="$cluster/munge.seed" --log-file="$cluster/log/munged.log" >"$cluster/log/munged.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do munge -n -S "$socket" 2>/dev/null | unmunge -S "$socket" >/dev/null 2>&1 && break; sleep 0.1; done
munge -n -S "$socket" | unmunge -S "$socket" >/dev/null || fail "munged did not come up"

# Two free ports on 127.0.0.1.
read -r ctld_port slurmd_port < <(python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])')
host=$(hostname -s)
cpus=$(nproc)
[ "$cpus" -ge 3 ] || cpus=3 # three tasks side by side; the node may be oversubscribed
cat >"$cluster/slurm.conf" <<CONF
ClusterName=kovratest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
CommunicationParameters=NoCtldInAddrAny,NoInAddrAny
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$cluster/state
SlurmdSpoolDir=$cluster/spool
SlurmctldPidFile=$cluster/slurmctld.pid
SlurmdPidFile=$cluster/slurmd.pid
SlurmctldLogFile=$cluster/log/slurmctld.log
SlurmdLogFile=$cluster/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
ReturnToService=2
SchedulerType=sched/backfill
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$cluster/slurm.conf"
slurmctld -D -f "$SLURM_CONF" >"$cluster/log/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" >"$cluster/log/slurmd.out" 2>&1 &
pids+=($!)
for _ in $(seq 300); do
    scontrol ping 2>/dev/null | grep -q UP && sinfo -h -o %t 2>/dev/null | grep -q idle && break
    sleep 0.2
done
sinfo -h -o %t | grep -q idle || { cat "$cluster"/log/*; fail "the cluster did not come up"; }
echo "cluster up: $(sinfo -h -o '%P %D %t %c')"

span=(--size 160x90 --fps 30 --from 1024r --to 31.4)
"$capture" "${span[@]}" --out one.mp4 >log 2>&1 || { cat log; fail "the one-process capture failed"; }

# The array and its dependent join, as a user submits them.
export KOVRA_CAPTURE="$capture"
submitted=$("$source_dir/scripts/slurm/submit.sh" 3 "$dir/parts" "$dir/slurm.mp4" "${span[@]}" 2>&1) ||
    fail "submitting failed: $submitted"
echo "$submitted"
array=$(sed -n 's/^segments: job \([0-9]*\).*/\1/p' <<<"$submitted")
join=$(sed -n 's/.*join: job \([0-9]*\)$/\1/p' <<<"$submitted")
[ -n "$array" ] && [ -n "$join" ] || fail "no job ids in: $submitted"
# The jobs write slurm-<id>.out here; wait up to five minutes for the join.
state=""
for _ in $(seq 1500); do
    state=$(scontrol show job "$join" 2>/dev/null | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p')
    case "$state" in COMPLETED | FAILED | CANCELLED | TIMEOUT | NODE_FAIL | OUT_OF_MEMORY) break ;; esac
    sleep 0.2
done
for out in slurm-*.out; do echo "== $out"; grep -v -E '^(DEBUG|WARNING) - ' "$out" | tail -n 3; done
[ "$state" = COMPLETED ] || { scontrol show job "$array"; cat "$cluster/log/slurmd.log" | tail -n 20; fail "the join ended $state"; }
ls "$dir/parts" | tr '\n' ' '; echo
[ "$(ls "$dir"/parts/part-000[012].mkv | wc -l)" -eq 3 ] || fail "the array did not write three parts"
echo "Slurm's video against one process:"
compare_frames slurm.mp4 one.mp4 50 || fail "the Slurm video is not the one-process video"

# A failed segment: the join does not run, and nothing claims to be the video.
"$source_dir/scripts/slurm/submit.sh" 3 "$dir/bad-parts" "$dir/bad.mp4" --size 160x90 --fps 30 --from 1024r --to 1026r >log 2>&1 ||
    { cat log; fail "submitting the failing split failed"; }
bad_join=$(sed -n 's/.*join: job \([0-9]*\)$/\1/p' log)
for _ in $(seq 600); do
    state=$(scontrol show job "$bad_join" 2>/dev/null | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p')
    [ -z "$state" ] || [ "$state" = PENDING ] || [ "$state" = RUNNING ] || break
    squeue -h -j "$bad_join" 2>/dev/null | grep -q . || break
    sleep 0.2
done
[ ! -e bad.mp4 ] || fail "a split with a failed segment wrote a video"
echo "a failed segment: the join ended ${state:-and is gone}, no video"

# The same segments through GNU Parallel on this machine, then the join.
mkdir -p parallel-parts
parallel --will-cite -S : -j 3 "$capture" "${span[@]}" --segment {}/3 --out "$dir/parallel-parts/part-{}.mkv" ::: 0 1 2 >log 2>&1 ||
    { cat log; fail "GNU Parallel's segments failed"; }
"$capture" --join parallel-parts/part-0.mkv parallel-parts/part-1.mkv parallel-parts/part-2.mkv --out parallel.mp4 >log 2>&1 ||
    { cat log; fail "joining GNU Parallel's parts failed"; }
echo "GNU Parallel's video against one process:"
compare_frames parallel.mp4 one.mp4 50 || fail "the GNU Parallel video is not the one-process video"
echo "slurm end to end: ok"
