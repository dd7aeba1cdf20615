package main

import (
	"bufio"
	"flag"
	"fmt"
	"os"
	"path/filepath"
	"sort"
	"strings"
)

type entry struct {
	word  string
	count int
}

func countWords(path string) (map[string]int, error) {
	f, err := os.Open(path)
	if err != nil {
		return nil, err
	}
	defer f.Close()
	counts := map[string]int{}
	scanner := bufio.NewScanner(f)
	scanner.Split(bufio.ScanWords)
	for scanner.Scan() {
		counts[strings.ToLower(scanner.Text())]++
	}
	return counts, scanner.Err()
}

func main() {
	top := flag.Int("top", 10, "how many words to print")
	flag.Parse()
	files, _ := filepath.Glob("*.txt")
	total := map[string]int{}
	for _, file := range files {
		counts, err := countWords(file)
		if err != nil {
			fmt.Fprintln(os.Stderr, "error:", err)
			continue
		}
		for w, c := range counts {
			total[w] += c
		}
	}
	entries := make([]entry, 0, len(total))
	for w, c := range total {
		entries = append(entries, entry{w, c})
	}
	sort.Slice(entries, func(i, j int) bool { return entries[i].count > entries[j].count })
	for i := 0; i < *top && i < len(entries); i++ {
		fmt.Printf("%-20s %d\n", entries[i].word, entries[i].count)
	}
}
