/* The floor of a split's file work: the same existence tests, header reads and atomic saves of
 * the same bytes as a run of `qoral split`, and nothing else. bench/split_bench.sh writes the
 * manifest from a traced split, one operation a line:
 *
 *     S <path>             stat
 *     T <path>             statx of the type alone, links followed as stat follows them
 *     H <path>             open, fstat, read the first 4096 bytes, close
 *     W <path> <content>   save the bytes of the file <content> to <path> as the split saves:
 *                          left as it is when it holds them already (stat, open, read,
 *                          compare), otherwise written to a fresh file of the same folder and
 *                          renamed over it
 *
 * The contents are read before the operations run, as a split has its bytes in memory.
 *
 *     split_floor MANIFEST
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

struct operation {
    char kind;
    char *path;
    char *bytes;
    size_t len;
};

static char *slurp(const char *path, size_t *len) {
    FILE *in = fopen(path, "rb");
    if (in == NULL) {
        perror(path);
        exit(1);
    }
    fseek(in, 0, SEEK_END);
    const long size = ftell(in);
    fseek(in, 0, SEEK_SET);
    char *ret = malloc((size_t)size + 1);
    if (ret == NULL || fread(ret, 1, (size_t)size, in) != (size_t)size) {
        perror(path);
        exit(1);
    }
    fclose(in);
    *len = (size_t)size;
    return ret;
}

/* Whether the file at path holds exactly the len bytes given. */
static int holds(const char *path, const char *bytes, size_t len) {
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode) || (size_t)info.st_size != len)
        return 0;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char *const text = malloc(len + 1);
    const ssize_t got = read(fd, text, len + 1);
    close(fd);
    const int same = got == (ssize_t)len && memcmp(text, bytes, len) == 0;
    free(text);
    return same;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: split_floor MANIFEST\n");
        return 2;
    }
    size_t text_len = 0;
    char *text = slurp(argv[1], &text_len);
    text[text_len] = 0;
    size_t count = 0;
    for (size_t i = 0; i < text_len; i++)
        count += text[i] == '\n';
    struct operation *ops = calloc(count + 1, sizeof(struct operation));
    size_t n = 0;
    for (char *line = strtok(text, "\n"); line != NULL; line = strtok(NULL, "\n")) {
        struct operation *op = &ops[n++];
        op->kind = line[0];
        op->path = line + 2;
        if (op->kind == 'W') {
            char *content = strchr(op->path, '\t');
            *content++ = 0;
            op->bytes = slurp(content, &op->len);
        }
    }
    char head[4096];
    char fresh[8192];
    for (size_t i = 0; i < n; i++) {
        const struct operation *op = &ops[i];
        struct stat info;
        if (op->kind == 'S') {
            stat(op->path, &info);
        } else if (op->kind == 'T') {
            struct statx type;
            statx(AT_FDCWD, op->path, AT_NO_AUTOMOUNT, STATX_TYPE, &type);
        } else if (op->kind == 'H') {
            const int fd = open(op->path, O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                fstat(fd, &info);
                if (read(fd, head, sizeof(head)) < 0)
                    perror(op->path);
                close(fd);
            }
        } else if (op->kind == 'W') {
            if (holds(op->path, op->bytes, op->len))
                continue;
            snprintf(fresh, sizeof(fresh), "%s.~floor-%d.tmp", op->path, (int)getpid());
            const int fd = open(fresh, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || write(fd, op->bytes, op->len) != (ssize_t)op->len || close(fd) != 0 ||
                rename(fresh, op->path) != 0) {
                perror(op->path);
                return 1;
            }
        }
    }
    return 0;
}
