#!/usr/bin/env bash
# Joins the parts of a split capture (scripts/slurm/segment.sbatch) into one
# video with the span's soundtrack, once the array has succeeded:
#
#   sbatch --dependency=afterok:<array job id> scripts/slurm/join.sbatch PARTS OUT.mp4
#
# The join checks that the parts are the whole span, each once, in order,
# and refuses otherwise; OUT.mp4 appears only when it succeeds.
#SBATCH --job-name=tumblecrew-join
#SBATCH --ntasks=1
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: sbatch --dependency=afterok:<array job> $0 PARTS OUT.mp4" >&2; exit 2; }
parts=$1
out=$2
capture=${KOVRA_CAPTURE:-tumblecrew-capture}
shopt -s nullglob
files=("$parts"/part-????.mkv)
[ ${#files[@]} -gt 0 ] || { echo "no parts in '$parts'" >&2; exit 1; }
exec "$capture" --join "${files[@]}" --out "$out"
