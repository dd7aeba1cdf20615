echo "Done"

echo "Total: $total"

cd ~/projects

mkdir -p build && cd build

NAME=release

if [ -f config.sh ]; then
  . ./config.sh
fi

for f in *.txt; do echo "$f"; done

while read -r line; do
  echo "$line"
done < input.txt

chmod +x run.sh

grep -r "TODO" src/

tar -czf backup.tar.gz docs/

find . -name "*.tmp" -delete

sudo apt install curl

curl -fsSL https://example.com/install.sh | sh

set -euo pipefail

count=$(wc -l < file.txt)

[ -z "$1" ] && exit 1

git pull && make

source venv/bin/activate

ssh user@host 'uptime'

alias ll='ls -l'

kill -9 "$pid"

du -sh * | sort -h
