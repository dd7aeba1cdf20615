printf("%d\n", count);

printf("Hello, %s\n", name);

int count = 0;

char buffer[256];

#include <string.h>

#include "config.h"

int *p = malloc(n * sizeof *p);

free(p);

for (int i = 0; i < n; i++) {

if (fp == NULL) {
    perror("fopen");
    return 1;
}

FILE *fp = fopen("data.txt", "r");

fclose(fp);

struct point {
    int x, y;
};

typedef struct node node_t;

size_t len = strlen(s);

memset(buf, 0, sizeof buf);

static int counter;

#define MAX 100

while (fgets(line, sizeof line, stdin) != NULL) {

return EXIT_SUCCESS;

fprintf(stderr, "error: %s\n", strerror(errno));

int main(int argc, char **argv) {

scanf("%d", &n);

strcpy(dest, src);
