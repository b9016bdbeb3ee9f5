/* nubrak-bench-floor: the least a conversion of a folder tree of favorites costs. It makes
 * only the system calls the job needs: walk, open, read, three attribute writes, truncate,
 * close; it parses nothing more than the program does (the address after "URL=", up to
 * the line's end), writes the very attributes the program writes, and recognises
 * favorites by name alone. The yardstick for the program. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

static char data[1 << 20];
static long converted;

static int ends_with(const char *name, const char *suffix) {
  size_t n = strlen(name), s = strlen(suffix);
  return n >= s && memcmp(name + n - s, suffix, s) == 0;
}

/* One attribute as the layer stores it: the type code, little-endian, then the bytes. */
static void set_attribute(int fd, const char *name, unsigned type, const char *text) {
  char value[4 + 4096];
  size_t length = strlen(text) + 1;
  if (length > sizeof value - 4) length = sizeof value - 4;
  for (int i = 0; i < 4; i++) value[i] = (char)((type >> (8 * i)) & 0xff);
  memcpy(value + 4, text, length);
  value[4 + length - 1] = '\0';
  if (fsetxattr(fd, name, value, 4 + length, 0) != 0) perror(name);
}

/* The address as the program finds it: after the first line's "URL=" where a line begins
 * so (real favorites carry other sections before it), else after the first "=". */
static char *address(char *text) {
  for (char *line = text; line != NULL;) {
    if (strncmp(line, "URL=", 4) == 0) return line + 4;
    line = strchr(line, '\n');
    if (line != NULL) line++;
  }
  char *equals = strchr(text, '=');
  return equals ? equals + 1 : text;
}

static void convert(int folder, const char *name) {
  int fd = openat(folder, name, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size < (off_t)sizeof data) {
    ssize_t got = read(fd, data, (size_t)st.st_size);
    if (got >= 0) {
      data[got] = '\0';
      char *url = address(data);
      url[strcspn(url, "\r\n")] = '\0';
      char title[256];
      snprintf(title, sizeof title, "%.*s", (int)(strlen(name) - 4), name);
      set_attribute(fd, "user.haiku.META:url", 0x43535452, url);
      set_attribute(fd, "user.haiku.META:title", 0x43535452, title);
      set_attribute(fd, "user.haiku.BEOS:TYPE", 0x4D494D45, "application/x-vnd.Be-bookmark");
      if (ftruncate(fd, 0) == 0) converted++;
    }
  }
  close(fd);
}

static void walk(int folder) {
  DIR *dir = fdopendir(folder);
  if (dir == NULL) {
    close(folder);
    return;
  }
  struct dirent *entry;
  while ((entry = readdir(dir)) != NULL) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    if (entry->d_type == DT_DIR) {
      int sub = openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) walk(sub);
    } else if (entry->d_type == DT_REG &&
               (ends_with(entry->d_name, ".url") || ends_with(entry->d_name, ".URL"))) {
      convert(dirfd(dir), entry->d_name);
    }
  }
  closedir(dir);
}

int main(int argc, char **argv) {
  for (int i = 1; i < argc; i++) {
    int fd = open(argv[i], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      perror(argv[i]);
      return 1;
    }
    walk(fd);
  }
  printf("%ld\n", converted);
  return 0;
}
