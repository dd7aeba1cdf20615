#!/usr/bin/env bash
# Deploy the current build to the staging hosts.
set -e

readonly APP=myapp
readonly HOSTS=(stage1 stage2)
VERSION=$(git describe --tags --always)

usage() {
  echo "usage: $0 [-n] [-h]" >&2
  exit 2
}

DRY_RUN=false
while getopts "nh" opt; do
  case $opt in
    n) DRY_RUN=true ;;
    h|*) usage ;;
  esac
done

echo "Deploying $APP $VERSION"
for host in "${HOSTS[@]}"; do
  if $DRY_RUN; then
    echo "would copy to $host"
    continue
  fi
  scp "build/$APP.tar.gz" "deploy@$host:/tmp/" || { echo "copy to $host failed"; exit 1; }
  ssh "deploy@$host" "tar -xzf /tmp/$APP.tar.gz -C /srv/$APP && systemctl restart $APP"
done

files=$(find build -type f | wc -l)
echo "done: $files files, $(date)"
[[ -n "${SLACK_HOOK:-}" ]] && curl -s -X POST -d "{\"text\": \"$APP $VERSION\"}" "$SLACK_HOOK" > /dev/null
export LANG=C
sort -u names.txt | head -n 5 > top.txt
