#!/usr/bin/env bash
# One segment of a split capture per task of a Slurm job array: task I of K
# renders part I of K of the span into PARTS/part-NNNN.mkv.
#
#   sbatch --array=0-<K-1> scripts/slurm/segment.sbatch PARTS [capture options...]
#   e.g. sbatch --array=0-7 --cpus-per-task=15 scripts/slurm/segment.sbatch /shared/parts --size 3840x2160 --fps 60
#
# PARTS is a folder every node can write (a shared file system). Each node runs
# the installed tumblecrew-capture (the .deb or the zip), or the program named
# by KOVRA_CAPTURE, from the folder that holds its data/ when it is a build's.
# scripts/slurm/join.sbatch joins the parts once every task has succeeded.
#SBATCH --job-name=tumblecrew-segment
#SBATCH --ntasks=1
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: sbatch --array=0-<K-1> $0 PARTS [capture options...]" >&2; exit 2; }
parts=$1
shift
index=${SLURM_ARRAY_TASK_ID:?run it as a job array: sbatch --array=0-<K-1> ...}
count=${SLURM_ARRAY_TASK_COUNT:-$((SLURM_ARRAY_TASK_MAX + 1))}
[ "${SLURM_ARRAY_TASK_MIN:-0}" -eq 0 ] && [ "$count" -eq "$((SLURM_ARRAY_TASK_MAX + 1))" ] ||
    { echo "the array must be 0-<K-1> without gaps or steps" >&2; exit 2; }
capture=${KOVRA_CAPTURE:-tumblecrew-capture}
mkdir -p "$parts"
# llvmpipe renders with the processors Slurm gave this task.
export LP_NUM_THREADS=${LP_NUM_THREADS:-${SLURM_CPUS_PER_TASK:-$(nproc)}}
run=("$capture" "$@" --segment "$index/$count" --out "$parts/$(printf 'part-%04d.mkv' "$index")")
# The renderer needs an X display; a compute node usually has none.
if [ -z "${DISPLAY:-}" ]; then
    run=(xvfb-run -a -s '-screen 0 640x480x24' "${run[@]}")
fi
exec "${run[@]}"
