/* Standalone C fragments rather than one program: an empty main, opening a file, a max macro,
   freeing a node, copying stdin. */
int main(int argc, char **argv) {
    return 0;
}

FILE *fp = fopen("data.txt", "r");
if (!fp) { perror("fopen"); exit(1); }

typedef struct { int x, y; } point_t;

memset(buf, 0, sizeof(buf));

static int count = 0;

for (size_t i = 0; i < n; i++) sum += a[i];

#define MAX(a, b) ((a) > (b) ? (a) : (b))

free(node->data);
free(node);

while ((c = getchar()) != EOF) putchar(c);

struct node *next = head->next;
