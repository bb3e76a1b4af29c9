#!/usr/bin/env bash
# Submits a split capture to Slurm: a job array of K segments and a join that
# waits for all of them. Prints the two job ids.
#
#   scripts/slurm/submit.sh K PARTS OUT.mp4 [capture options...]
#   e.g. scripts/slurm/submit.sh 8 /shared/parts /shared/tumblecrew-4k.mp4 --size 3840x2160 --fps 60
#
# Extra sbatch options (a partition, --cpus-per-task) go in SBATCH_OPTIONS.
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: $0 K PARTS OUT.mp4 [capture options...]" >&2; exit 2; }
count=$1 parts=$2 out=$3
shift 3
[[ "$count" =~ ^[1-9][0-9]*$ ]] || { echo "K must be a whole number, not '$count'" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
read -r -a extra <<<"${SBATCH_OPTIONS:-}"
array=$(sbatch --parsable "${extra[@]}" --array="0-$((count - 1))" "$here/segment.sbatch" "$parts" "$@")
array=${array%%;*}
join=$(sbatch --parsable "${extra[@]}" --dependency="afterok:$array" --kill-on-invalid-dep=yes \
    "$here/join.sbatch" "$parts" "$out")
echo "segments: job $array (array 0-$((count - 1))); join: job ${join%%;*}"
