// When the kept stores are read and written, decided without a window: the
// part of KeptStores (host/win32/kept_stores.h) that needs no timer, no
// file and no library, so that the native tests can walk through it.
#pragma once

namespace host {

// A burst of store changes (a store into a buffer posts two) is one write of
// the stores file, made well within a second of the first change.
constexpr unsigned SAVE_DELAY_MS = 400;
// A write that failed is tried again this much later, until it succeeds.
constexpr unsigned SAVE_RETRY_MS = 1000;
// At exit there is no later try: a few at once, a short moment apart.
constexpr int EXIT_SAVE_TRIES = 10;
constexpr unsigned EXIT_SAVE_PAUSE_MS = 50;
// Beside the stores file while it still holds texts the user cleared (or
// no longer keeps) because it could not be emptied or removed yet: no
// start reads a stores file that has it, and the first that can empties
// the file and removes the marker.
constexpr char STORES_CLEARED_SUFFIX[] = ".cleared";

class KeptStoresPlan {
 public:
  // A run with keeping on or off. Nothing is read yet, so nothing may be
  // written over the file.
  explicit KeptStoresPlan(bool remember = false) : remember_(remember) {}

  // The library holds the stores (attached) or no longer does.
  void Attached(bool on) { attached_ = on; }
  // The file is read anew: until it is, nothing may be written over it.
  void Reading() { writable_ = leftAlone_ = false; }
  // The file was read, found absent or moved aside (`writable`), or could
  // not be read and stays where it is: then it is never written over.
  void Loaded(bool writable) {
    writable_ = writable;
    leftAlone_ = !writable;
  }
  bool remember() const { return remember_; }
  // The stores go to the file as they change.
  bool writable() const { return writable_ && remember_; }

  // A store changed, or a write or removal is to be tried again: true when
  // one is to be scheduled now, since none is.
  bool WantsSchedule() const { return !scheduled_ && (writable() || WipeByRemoval()); }
  void Scheduled(bool set) { scheduled_ = set; }
  // A write is due now (its time came, or someone asks): true when a
  // scheduled one is to be cancelled first.
  bool Unschedule();
  // Whether a write may go ahead at all; it is made when the stores differ
  // from the file's, or in any case when asked so.
  bool MayWrite() const { return attached_ && writable(); }

  // The window is going: no later try, so the write tries a few times at once.
  void Closing() { closing_ = true; }
  int tries() const { return closing_ ? EXIT_SAVE_TRIES : 1; }

  // What follows a write (or, wiping by removal, a removal): a failure is
  // said once, not at every try, and tried again later while the host
  // runs; the first success after it says that the stores are saved again.
  // A wipe that fails puts the marker down (until it is down) and tells the
  // user once; its success takes the marker away.
  struct AfterWrite {
    bool sayFailed = false;
    bool sayRecovered = false;
    unsigned retryMs = 0;  // 0: no later try
    bool putMarker = false;
    bool takeMarker = false;
    bool sayWipeWaiting = false;  // not done yet: the user sees it in the status line
    bool sayWipeDone = false;     // done after that
  };
  AfterWrite Written(bool ok);
  bool closing() const { return closing_; }

  // Texts the user cleared, or no longer keeps, are still in the file: the
  // next write replaces it whatever it holds (keeping on), or the file is
  // removed (keeping off), and until one of them succeeds no start may read
  // the file again. `markerFound`: a start found the marker of an earlier
  // run that could not finish it.
  void Wiping(bool markerFound = false);
  bool wiping() const { return wiping_; }
  // The wipe is a removal: keeping is off.
  bool WipeByRemoval() const { return wiping_ && !remember_; }
  // The marker was written (or not); true when the user is to hear again
  // that no start reads the file, having heard before that one might.
  bool MarkerPut(bool ok);
  bool markerDown() const { return markerDown_; }
  // At exit: the wipe could not be done and no marker keeps the next start
  // from reading the old texts; the user must hear it now.
  bool WarnAtExit() const { return wiping_ && !markerDown_; }

  // The user turns keeping off: nothing more is written. True when a
  // scheduled write is to be cancelled.
  bool KeepingOff();
  // The user turns keeping on. A file this run could not read is the user's
  // to look at, not ours to overwrite, unless it is gone now
  // (`fileAbsent`); one removed when keeping was turned off is gone anyway.
  void KeepingOn(bool fileAbsent);

 private:
  bool remember_ = false;
  bool attached_ = false;
  bool writable_ = false;   // read (or absent) this run, so a write loses nothing
  bool leftAlone_ = false;  // unreadable and not moved: never written over
  bool scheduled_ = false;
  bool failing_ = false;  // the last write failed; it is being tried again
  bool closing_ = false;  // the window is going: no later try
  bool wiping_ = false;   // the file holds texts the user cleared
  bool markerDown_ = false;  // the marker beside it says so
  bool markerFailed_ = false;
  bool wipeSaid_ = false;  // the user was told that the wipe waits
};

}  // namespace host
