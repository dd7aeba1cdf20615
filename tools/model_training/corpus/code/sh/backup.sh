#!/usr/bin/env bash
set -euo pipefail

SOURCE_DIR="${1:-$HOME/projects}"
DEST_DIR="${2:-/mnt/backup}"
KEEP=7
STAMP="$(date +%Y-%m-%d_%H%M%S)"
LOG_FILE="/var/log/backup.log"

log() {
  echo "[$(date '+%F %T')] $*" | tee -a "$LOG_FILE"
}

if [[ ! -d "$SOURCE_DIR" ]]; then
  log "source $SOURCE_DIR does not exist"
  exit 1
fi

mkdir -p "$DEST_DIR"
archive="$DEST_DIR/backup_$STAMP.tar.gz"
tar -czf "$archive" -C "$(dirname "$SOURCE_DIR")" "$(basename "$SOURCE_DIR")"
log "created $archive ($(du -h "$archive" | cut -f1))"

count=$(ls -1 "$DEST_DIR"/backup_*.tar.gz 2>/dev/null | wc -l)
if (( count > KEEP )); then
  ls -1t "$DEST_DIR"/backup_*.tar.gz | tail -n +$((KEEP + 1)) | while read -r old; do
    rm -f -- "$old"
    log "removed $old"
  done
fi

for host in web1 web2 db1; do
  if ping -c 1 -W 1 "$host" >/dev/null 2>&1; then
    rsync -az "$archive" "$host:/backups/" && log "copied to $host"
  else
    log "$host unreachable"
  fi
done

case "$(uname -s)" in
  Linux) echo "linux" ;;
  Darwin) echo "mac" ;;
  *) echo "unknown" ;;
esac
