#!/bin/sh
# install dependencies and prepare the environment
apt-get update && apt-get install -y curl git build-essential
export PATH="$HOME/.local/bin:$PATH"
cd /opt/app || exit 1
git pull origin main
if [ -f requirements.txt ]; then
    pip install -r requirements.txt
fi
while read -r line; do
    name=$(echo "$line" | awk -F= '{print $1}')
    [ -z "$name" ] && continue
    echo "setting $name"
done < .env
grep -rn "TODO" src/ | sed 's/:.*//' | sort | uniq -c
find . -name "*.log" -mtime +7 -exec rm {} \;
chmod +x ./scripts/*.sh
docker compose up -d --build
curl -fsSL http://localhost:8080/health || echo "health check failed" >&2
