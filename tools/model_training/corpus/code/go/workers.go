package workers

import (
	"context"
	"strings"
)

type Result struct {
	Input  string
	Output string
}

func Process(ctx context.Context, inputs []string, workers int) <-chan Result {
	jobs := make(chan string)
	results := make(chan Result, len(inputs))
	for i := 0; i < workers; i++ {
		go func() {
			for job := range jobs {
				select {
				case <-ctx.Done():
					return
				case results <- Result{Input: job, Output: strings.ToUpper(job)}:
				}
			}
		}()
	}
	go func() {
		defer close(jobs)
		for _, in := range inputs {
			jobs <- in
		}
	}()
	return results
}

type Shape interface {
	Area() float64
}

type Square struct{ Side float64 }

func (s Square) Area() float64 { return s.Side * s.Side }

func Total(shapes ...Shape) (sum float64) {
	for _, s := range shapes {
		sum += s.Area()
	}
	return
}
