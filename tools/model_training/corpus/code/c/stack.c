/*
 * A stack of up to 16 ints in a fixed array, with top at -1 when empty; push and pop return false
 * when full or empty. main pushes five squares, pops them in reverse, then echoes one input line.
 */
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>

#define CAPACITY 16

struct stack {
    int items[CAPACITY];
    int top;
};

void stack_init(struct stack *s) { s->top = -1; }

bool stack_push(struct stack *s, int value)
{
    /* At top == 15 all sixteen slots are taken. */
    if (s->top >= CAPACITY - 1)
        return false;
    s->items[++s->top] = value;
    return true;
}

bool stack_pop(struct stack *s, int *out)
{
    if (s->top < 0)
        return false;
    *out = s->items[s->top--];
    return true;
}

int main(void)
{
    struct stack s;
    int value;
    stack_init(&s);
    for (int i = 0; i < 5; i++)
        stack_push(&s, i * i);
    while (stack_pop(&s, &value))
        printf("%d ", value);
    putchar('\n');
    char line[128];
    if (fgets(line, sizeof line, stdin) != NULL)
        printf("read: %s", line);
    switch (value) {
    case 0:
        puts("zero");
        break;
    default:
        puts("other");
    }
    return EXIT_SUCCESS;
}
