/* nubrak-bench-floor: the least a conversion of a folder tree of favorites costs. It makes
 * only the system calls the job needs, the ones the program makes for each favorite: walk,
 * open, fstat, the type read, read, three attribute writes, truncate, close. It parses
 * nothing more than the program does (the address after "URL=", up to the line's end),
 * recognises favorites as the program does (by their type, or by name when they have
 * none), writes the very attributes the program writes, and writes the program's trace
 * of the walk to standard output, byte for byte, buffered as the program buffers it. The
 * yardstick for the program. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

static char data[1 << 20];

/* The trace: each entry's lines gathered and written in one piece, the program's way. */
static char trace[1 << 16];
static size_t traced;

static void add(const char *text, size_t length) {
  if (length > sizeof trace - traced) {
    fwrite(trace, 1, traced, stdout);
    traced = 0;
    if (length > sizeof trace) {
      fwrite(text, 1, length, stdout);
      return;
    }
  }
  memcpy(trace + traced, text, length);
  traced += length;
}
#define ADD(literal) add(literal, sizeof literal - 1)

static void flush_trace(void) {
  fwrite(trace, 1, traced, stdout);
  traced = 0;
}

static int ends_with(const char *name, size_t n, const char *suffix) {
  size_t s = strlen(suffix);
  return n >= s && memcmp(name + n - s, suffix, s) == 0;
}

/* The last occurrence of `part` removed, as the title is made. */
static size_t remove_last(char *text, size_t n, const char *part) {
  size_t s = strlen(part);
  for (size_t at = n >= s ? n - s + 1 : 0; at-- > 0;) {
    if (memcmp(text + at, part, s) == 0) {
      memmove(text + at, text + at + s, n - at - s + 1);
      return n - s;
    }
  }
  return n;
}

/* One attribute as the layer stores it: the type code, little-endian, then the bytes. */
static void set_attribute(int fd, const char *name, unsigned type, const char *text, size_t length) {
  char value[4 + 4096];
  length += 1;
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

static const char favorite_type[] = "application/x-vnd.Microsoft-InternetExplorerShortcut";
static const char favorite_type_lower[] = "application/x-vnd.microsoft-internetexplorershortcut";

static void convert(int folder, const char *name) {
  ADD("crawl()\nIsFile\n");
  int fd = openat(folder, name, O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size >= (off_t)sizeof data) {
    close(fd);
    return;
  }
  ADD("Nubrak_bookmark()\nSetTo() IN\n");
  size_t n = strlen(name);
  /* The type, as the program reads it: the type code, then the text. */
  char type[4 + 256];
  ssize_t typed = fgetxattr(fd, "user.haiku.BEOS:TYPE", type, sizeof type - 1);
  if (typed < 0) {
    ADD("Could not GetType() B_ENTRY_NOT_FOUND \n");
    if (!ends_with(name, n, ".url") && !ends_with(name, n, ".URL")) {
      ADD("Filename does not end with '.url' or '.URL'.\n~Nubrak_bookmark()\n");
      close(fd);
      return;
    }
  } else {
    ADD("GetType funkade! :)\n");
    type[typed > 4 ? typed : 4] = '\0';
    if (strcmp(type + 4, favorite_type) != 0 && strcmp(type + 4, favorite_type_lower) != 0) {
      ADD("Not an IE Favorite!\nType of file: ");
      add(type + 4, strlen(type + 4));
      ADD("\n~Nubrak_bookmark()\n");
      close(fd);
      return;
    }
  }
  char title[256];
  memcpy(title, name, n + 1);
  n = remove_last(title, n, ".url");
  n = remove_last(title, n, ".URL");
  ADD("extract_title(): '");
  add(title, n);
  ADD("'\nextract_url() IN: ");
  ssize_t got = read(fd, data, (size_t)st.st_size + 1);
  if (got >= 0) {
    data[got] = '\0';
    char *url = address(data);
    size_t length = strcspn(url, "\r\n");
    url[length] = '\0';
    ADD("'");
    add(url, length);
    ADD("'\nextract_url() OUT\nSetTo() OUT\nconvert(): ");
    set_attribute(fd, "user.haiku.META:url", 0x43535452, url, length);
    set_attribute(fd, "user.haiku.META:title", 0x43535452, title, n);
    set_attribute(fd, "user.haiku.BEOS:TYPE", 0x4D494D45, "application/x-vnd.Be-bookmark", 29);
    if (ftruncate(fd, 0) != 0) perror(name);
  }
  ADD("~Nubrak_bookmark()\n");
  flush_trace();
  close(fd);
}

static void walk(int folder) {
  ADD("crawl()\nIsDirectory\n");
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
    } else if (entry->d_type == DT_REG) {
      convert(dirfd(dir), entry->d_name);
    }
  }
  closedir(dir);
  flush_trace();
}

int main(int argc, char **argv) {
  /* A file or pipe gets the trace in 64 KiB blocks, as from the program. */
  static char out[64 * 1024];
  setvbuf(stdout, out, _IOFBF, sizeof out);
  for (int i = 1; i < argc; i++) {
    int fd = open(argv[i], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      perror(argv[i]);
      return 1;
    }
    walk(fd);
  }
  return 0;
}
