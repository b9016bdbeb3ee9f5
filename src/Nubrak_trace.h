// Nubrak_trace: the trace lines of one step, gathered and written to standard output whole.
//
// A favorite's walk prints ten lines; written one call each, the calls cost more than the
// rest of the program's work on it. They are held on the thread that prints them and go
// out in one write where its step ends: when the record goes, before the program waits for
// anyone (an alert, the browser), and at the end of each entry's walk. The pieces end where
// lines end, so the other thread's lines fall between lines as they did between the calls.
#pragma once

#include <HeldLines.h>
#include <String.h>

class Nubrak_trace {
 public:
  // Inline, so that the length of a quoted text is known when compiled; nullptr adds
  // nothing.
  static void add(const char* text) { HeldLines::Here().Add(text); }
  static void add(const BString& text) {
    HeldLines::Here().Add(text.String(), static_cast<size_t>(text.Length()));
  }

  // Writes the lines in hand to standard output in one piece.
  static void flush() { HeldLines::Here().Write(); }
  // The same, unless a favorite record holds them: its lines go out when it goes.
  static void write() {
    if (holders == 0) flush();
  }
  static void hold() { ++holders; }
  static void release() {
    if (--holders == 0) flush();
  }

 private:
  static constinit thread_local int holders;
};
