/*
 * Copies one file to another through a 4096-byte buffer and prints a hash of a short string;
 * copy_file returns 0 or -1, which main turns into the exit status.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#define BUFFER_SIZE 4096
#define MIN(a, b) ((a) < (b) ? (a) : (b))

static uint32_t checksum(const unsigned char *data, size_t length)
{
    uint32_t sum = 0;
    size_t i;
    for (i = 0; i < length; ++i) {
        /* Each step is sum * 33 + byte, wrapping modulo 2^32; for "hello" the first step gives 0 *
           33 + 104 = 104. */
        sum = (sum << 5) + sum + data[i];
    }
    return sum;
}

int copy_file(const char *from, const char *to)
{
    unsigned char buffer[BUFFER_SIZE];
    ssize_t n;
    int in = open(from, O_RDONLY);
    if (in < 0) {
        fprintf(stderr, "open %s: %d\n", from, errno);
        return -1;
    }
    int out = open(to, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) {
        close(in);
        return -1;
    }
    while ((n = read(in, buffer, sizeof buffer)) > 0) {
        /* A short write counts as failure, and both descriptors are closed before returning. */
        if (write(out, buffer, (size_t)n) != n) {
            close(in);
            close(out);
            return -1;
        }
    }
    close(in);
    close(out);
    return 0;
}

int main(void)
{
    const char *text = "hello";
    printf("%u\n", checksum((const unsigned char *)text, 5));
    return copy_file("a.txt", "b.txt") == 0 ? 0 : 1;
}
