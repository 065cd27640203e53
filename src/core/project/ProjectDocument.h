// CProjectDocument: the open project as one object. It owns the project's records (CManagerDoc) and the undo history
// of their edits. Every edit is a command: the records are changed, a step naming the edit is kept (snapshots of the
// edited records before and after: they are small), and every subscriber is told which parts changed. Undo and redo
// put a step's snapshot back and tell the same way. The history knows the state last saved (its clean state), so the
// project counts as modified exactly when the records stand elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "project/ManagerDoc.h"

/// Which parts of the project a change touched (a bit set).
enum ProjectPart : std::uint32_t {
  kPartNone = 0,
  kPartSite = 1u << 0,      ///< site name and ground source
  kPartZone = 1u << 1,      ///< the plane rectangular zone
  kPartArea = 1u << 2,
  kPartSections = 1u << 3,  ///< sections and their borings
  kPartBorders = 1u << 4,   ///< borders and boundary lines
  kPartBorings = 1u << 5,   ///< the project's own boring list
  kPartFolder = 1u << 6,    ///< the boring data folder (the main list follows it)
  kPartDem = 1u << 7,       ///< the elevation source
  kPartExport = 1u << 8,    ///< the transfer settings
  kPartWhole = 1u << 9,     ///< a project was opened, created or put back as a whole
  kPartHistory = 1u << 10,  ///< only the history or its clean state changed
  kPartLists = 1u << 11,    ///< the boring lists in memory (a folder read, an import, the added list, shown groups):
                            ///< never a step of the history, the lists are files and settings, not the project
  kPartSoils = 1u << 12,    ///< the soil colour tables (kept with the program, not in the project)
  kPartCurrent = 1u << 13,  ///< which section is the current one (a choice of the views, never a step)
};

/// What a subscriber is told.
struct ProjectChange {
  std::uint32_t parts = kPartNone;
  bool Has(std::uint32_t part) const { return (parts & part) != 0; }
};

class CProjectDocument {
  struct Step;

 public:
  using Listener = std::function<void(const ProjectChange&)>;

  CProjectDocument() = default;
  CProjectDocument(const CProjectDocument&) = delete;
  CProjectDocument& operator=(const CProjectDocument&) = delete;

  /// The records, to read. Writes go through the commands below (or Record for dialogs that edit in place).
  CManagerDoc& records() { return doc_; }
  const CManagerDoc& records() const { return doc_; }

  // ---- commands (each one an undoable step; a command that changes nothing adds no step and tells nobody)
  void SetSite(const CPrmJobsite& site);
  void SetArea(const CPrmArea& area);
  void SetSections(const dvboring::CCrossAry& crosses, const std::string& text);
  void SetDem(const CPrmDem& dem);
  void SetExportSettings(const CPrmExport& settings);
  void SetProjectBorings(const CBoringFile& borings);
  /// The boring data folder with the sections as the new list leaves them.
  void SetBoringFolder(const std::string& folder, const dvboring::CCrossAry& crosses);
  /// Makes section i the current one (ignored when out of range); told as kPartCurrent, not a step.
  void SelectSection(int i);
  /// Any edit: `edit` changes the records; the parts that differ afterwards are found by comparison.
  void Apply(const std::string& text, const std::function<void(CManagerDoc&)>& edit);
  /// An edit already made in place (a dialog that worked on the records while it was open): `before` is what the
  /// records held when it began. One step, told like a command; nothing when nothing differs.
  void Record(const std::string& text, const CManagerDoc& before);
  /// A live edit inside such a dialog's session (the map's area and section tools): `edit` changes the records,
  /// the project counts as being edited (MarkEditInProgress) and the subscribers are told `parts`. No step: the
  /// session's Record makes one of all its edits.
  void Edit(std::uint32_t parts, const std::function<void(CManagerDoc&)>& edit);

  // ---- history
  bool CanUndo() const { return index_ > 0; }
  bool CanRedo() const { return index_ < steps_.size(); }
  /// The text of the step Undo would take back / Redo would make again; empty when none.
  std::string UndoText() const;
  std::string RedoText() const;
  void Undo();
  void Redo();
  /// The number of steps, and how many of them are done (the history's position).
  std::size_t StepCount() const { return steps_.size(); }
  std::size_t Position() const { return index_; }
  const std::string& StepText(std::size_t i) const { return steps_[i]->text; }
  /// Undoes or redoes up to the given position.
  void GoTo(std::size_t position);

  // ---- clean state and the whole project
  /// The records differ from the state last saved (or were changed outside the history).
  bool IsModified() const { return pending_ || !clean_ || *clean_ != index_; }
  /// A dialog edits the records in place and will Record its session when it closes: meanwhile the project counts
  /// as modified. Record (or a reset) ends it.
  void MarkEditInProgress();
  /// A dialog's session changed these parts in place: they are told now, and the session counts as in progress.
  /// When the session is recorded without a step (キャンセル put everything back) they are told again, so that the
  /// views show the state put back.
  void Touch(std::uint32_t parts);
  /// The records as they stand were saved.
  void MarkClean();
  /// A change that no step can take back (the records were changed outside the history): modified until saved.
  void MarkChangedOutsideHistory();
  /// The records were replaced as a whole (opened, new, closed): the history is emptied and the state is clean.
  void ResetHistory();

  /// What the guard of a command keeps and puts back: the records and the history (steps are shared, not copied).
  struct Snapshot {
    CManagerDoc doc;
    std::vector<std::shared_ptr<const Step>> steps;
    std::size_t index = 0;
    std::optional<std::size_t> clean;
    bool pending = false;
  };
  Snapshot Save() const;
  /// Puts a snapshot back and tells every subscriber that the whole project changed.
  void Restore(const Snapshot& snapshot);

  // ---- notifications
  /// Subscribes; the returned id unsubscribes.
  int Subscribe(Listener listener);
  void Unsubscribe(int id);
  /// Tells every subscriber (for changes the document cannot see, such as a whole project read in place).
  void Notify(std::uint32_t parts);

 private:
  struct Step {
    std::string text;
    CManagerDoc before;
    CManagerDoc after;
  };
  void Push(std::string text, const CManagerDoc& before);
  /// Copies the edited records of `state` (the path and the map view stay) and returns the parts that differed.
  std::uint32_t Put(const CManagerDoc& state);

  CManagerDoc doc_;
  std::vector<std::shared_ptr<const Step>> steps_;
  std::size_t index_ = 0;                  ///< steps done
  std::optional<std::size_t> clean_ = 0;   ///< the position last saved; none when unreachable
  bool pending_ = false;                   ///< a dialog's edits are not recorded yet
  std::uint32_t touched_ = kPartNone;      ///< the parts a pending session has told (Touch)
  std::map<int, Listener> listeners_;
  int nextId_ = 1;
};

/// The parts in which two states of the records differ.
std::uint32_t DifferingParts(const CManagerDoc& a, const CManagerDoc& b);
