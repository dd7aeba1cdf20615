/*
 * Builds a singly linked list from the integer command-line arguments, prints how many nodes it
 * holds and frees them; node_new ends the program when allocation fails, so callers never get
 * NULL.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct node {
    int value;
    struct node *next;
} node_t;

static node_t *node_new(int value)
{
    node_t *n = malloc(sizeof(*n));
    if (n == NULL) {
        perror("malloc");
        exit(EXIT_FAILURE);
    }
    n->value = value;
    n->next = NULL;
    return n;
}

void list_push(node_t **head, int value)
{
    node_t *n = node_new(value);
    /* Linking the old head before moving *head keeps the list whole; pushing reverses order, so
       arguments 1 2 3 give 3, 2, 1. */
    n->next = *head;
    *head = n;
}

int list_length(const node_t *head)
{
    int count = 0;
    for (; head != NULL; head = head->next)
        count++;
    return count;
}

void list_free(node_t *head)
{
    while (head) {
        /* next is saved first because head is freed before the loop advances. */
        node_t *next = head->next;
        free(head);
        head = next;
    }
}

int main(int argc, char **argv)
{
    node_t *head = NULL;
    char buffer[64];
    for (int i = 1; i < argc; i++)
        list_push(&head, atoi(argv[i]));
    snprintf(buffer, sizeof(buffer), "%d items", list_length(head));
    printf("%s\n", buffer);
    list_free(head);
    return 0;
}
