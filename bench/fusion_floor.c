/* The floor of a fusion's file work: reads the twelve upload lists of a scene, tests each
 * listed file under "results/" and writes the same manifest ("results/upload.json", the layout
 * of the fusion's writer) by a fresh file renamed over the old one, and nothing else. The lists
 * are those bench/fusion_bench.sh makes: entries {"file":"<name>","clazz":<n>} with names free of
 * escapes.
 *
 *     fusion_floor SCENE
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Returns the whole file with a zero after it, so that main can search it with strstr; the caller
   frees it. A file that can't be opened gives NULL, while a failed allocation or short read ends
   the program. */
static char *slurp(const char *path, size_t *len) {
    FILE *in = fopen(path, "rb");
    if (in == NULL)
        return NULL;
    fseek(in, 0, SEEK_END);
    const long size = ftell(in);
    fseek(in, 0, SEEK_SET);
    char *ret = malloc((size_t)size + 1);
    if (ret == NULL || fread(ret, 1, (size_t)size, in) != (size_t)size)
        exit(1);
    ret[size] = 0;
    fclose(in);
    *len = (size_t)size;
    return ret;
}

struct out {
    char *text;
    size_t len;
    size_t cap;
};

/* Appends to the buffer, growing it to twice the needed length so that many small appends cause
   few reallocations. The empty start works because realloc of NULL allocates: the first 14 bytes
   give a capacity of 28. */
static void put(struct out *out, const char *text, size_t len) {
    if (out->len + len > out->cap) {
        out->cap = (out->len + len) * 2;
        out->text = realloc(out->text, out->cap);
    }
    memcpy(out->text + out->len, text, len);
    out->len += len;
}

/* sizeof counts the closing zero, hence the minus one. It works on literals only, as a pointer
   would give the pointer's own size. */
#define PUT(out, literal) put(out, literal, sizeof(literal) - 1)

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: fusion_floor SCENE\n");
        return 2;
    }
    /* The order here is the order of the entries in the manifest. */
    static const char *const parts[] = {"1", "2", "2a", "2b", "3", "4", "5", "6", "7", "8", "9", "10"};
    const char *const scene = argv[1];
    char path[8192];
    struct out out = {NULL, 0, 0};
    PUT(&out, "{\r\n\t\"upload\":[");
    size_t entries = 0;
    for (size_t p = 0; p < sizeof(parts) / sizeof(parts[0]); p++) {
        snprintf(path, sizeof(path), "%s/caches/upload.part%s.json", scene, parts[p]);
        size_t len = 0;
        char *const text = slurp(path, &len);
        /* A list that isn't there is skipped. */
        if (text == NULL)
            continue;
        /* The key with its opening quote is 8 characters, hence the + 8 below. In
           {"file":"a/b.obj","clazz":7} name starts at a, end is the quote after obj, and clazz
           points at 7. */
        for (char *at = strstr(text, "\"file\":\""); at != NULL; at = strstr(at, "\"file\":\"")) {
            const char *const name = at + 8;
            char *const end = strchr(name, '"');
            const char *clazz = strstr(end, "\"clazz\":") + 8;
            const char *const clazz_end = clazz + strspn(clazz, "-0123456789");
            struct stat info;
            snprintf(path, sizeof(path), "%s/results/%.*s", scene, (int)(end - name), name);
            /* A missing file or a directory stops the run before anything is written, so the old
               manifest stays. */
            if (stat(path, &info) != 0 || S_ISDIR(info.st_mode)) {
                fprintf(stderr, "missing file : %s\n", path);
                return 1;
            }
            PUT(&out, "\r\n");
            /* The count runs across all lists, so only the very first entry goes without a comma. */
            if (entries++ > 0)
                PUT(&out, ",");
            PUT(&out, "\t\t{\r\n\t\t\t\"file\":\"");
            for (const char *c = name; c < end; c++) {
                /* Slashes are escaped: a/b.obj becomes a\/b.obj. */
                if (*c == '/')
                    PUT(&out, "\\/");
                else
                    put(&out, c, 1);
            }
            PUT(&out, "\"\r\n,\t\t\t\"clazz\":");
            put(&out, clazz, (size_t)(clazz_end - clazz));
            PUT(&out, "\r\n\t\t}");
            at = end;
        }
        free(text);
    }
    PUT(&out, "\r\n\t]\r\n}");
    char target[8192];
    snprintf(target, sizeof(target), "%s/results/upload.json", scene);
    /* The temporary file sits in the target's folder because rename can't cross file systems. */
    snprintf(path, sizeof(path), "%s/results/.upload.json.~floor.tmp", scene);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    /* The tests run left to right, so the rename happens only after a complete write and a
       successful close. */
    if (fd < 0 || write(fd, out.text, out.len) != (ssize_t)out.len || close(fd) != 0 ||
        rename(path, target) != 0) {
        perror(target);
        return 1;
    }
    return 0;
}
