fmt.Println(err)

fmt.Printf("%d items\n", len(items))

msg := fmt.Sprintf("%s has %d rows", name, n)

log.Fatal(err)

if err := run(); err != nil {
	log.Fatalf("run: %v", err)
}

for _, item := range items {
	fmt.Println(item.Name)
}

for i := 0; i < n; i++ {

names := []string{"ada", "grace"}

ages := map[string]int{"ada": 36}

package main

func main() {
	fmt.Println("starting")
}

import (
	"fmt"
	"os"
)

defer f.Close()

ch := make(chan int)

go worker(ch)

type User struct {
	Name string
}

func (u *User) String() string { return u.Name }

data, err := os.ReadFile("config.json")

return fmt.Errorf("open %s: %w", path, err)

var wg sync.WaitGroup

ctx, cancel := context.WithTimeout(ctx, 5*time.Second)

fmt.Println("done in", time.Since(start))

x, ok := cache[key]

items = append(items, item)

fmt.Fprintln(os.Stderr, "usage: tool FILE")

http.HandleFunc("/", handler)

json.NewEncoder(w).Encode(resp)
