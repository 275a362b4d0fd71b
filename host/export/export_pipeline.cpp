/*
 * Builds the chain that table data crosses between a database reader and its output. Cells enter
 * at input(), pass the stage that drops damaged records, then with stored values the stage that
 * checks them, and end at the writer's feed or the caller's own consumer. Both public constructors
 * join these stages through Connect. LeaveOut can change what input() returns, so a consumer taken
 * earlier must be fetched again before the records are read.
 */
#include "host/export/export_pipeline.h"

#include "host/database/display_words.h"
#include "host/writers/column_names.h"

namespace qadb::host {

// The writer's feed, with what the export adds to the layout (stored values or display text, the
// display settings, the columns kept as text), reporting each row written to the progress line.
class ExportPipeline::Feed : public WriterStage {
 public:
  Feed(TableWriter &writer, const ExportOptions &options, const DatabaseSchema &schema,
       const FeedExtras &extras)
      : WriterStage(writer, options.transcoder, options.limit),
        options_(options),
        schema_(schema),
        extras_(extras) {}

 private:
  void CompleteLayout(TableLayout &layout) override {
    layout.storedValues = options_.values == ValueMode::kStored;
    layout.settings = schema_.settings;
    // The transcoder is dereferenced here, so the options must carry one although its default is
    // null.
    layout.currencySymbol = CurrencySymbol(schema_.settings, *options_.transcoder);
    if (FormatOf(options_.format).namesStyled)
      layout.columns = StyledColumnNames(options_.names, layout.columns);
    const std::vector<Field> *text = extras_.textColumns;
    // Fields are matched by position, stopping at the shorter list; a null list leaves the
    // layout's own types.
    for (size_t i = 0; text != nullptr && i < layout.fields.size() && i < text->size(); ++i) {
      layout.fields[i].textValues = (*text)[i].textValues;
      layout.fields[i].extent = (*text)[i].extent;
    }
  }
  void RowWritten(uint32_t blockPos) override {
    if (extras_.progress != nullptr) extras_.progress->Update(extras_.job, blockPos, rows());
  }

  const ExportOptions &options_;
  const DatabaseSchema &schema_;
  FeedExtras extras_;
};

std::unique_ptr<TableWriter> MakeExportWriter(const ExportOptions &options, const std::string &table,
                                              OutputBuffer *text, const std::string &path) {
  const FormatEntry &format = FormatOf(options.format);
  // Callers must rule out an unavailable format before dereferencing the result.
  if (!format.available()) return nullptr;
  return format.make(WriterTarget{text, path, table, options.header, options.dialect, options.csv,
                                  options.ifExists.value_or(IfExists::kFail)});
}

ExportPipeline::ExportPipeline(TableStage &last, ValueMode values, bool keepEmptyText)
    : last_(last), salvaged_(last) {
  Connect(values, keepEmptyText);
}

ExportPipeline::ExportPipeline(TableWriter &writer, const ExportOptions &options,
                               const DatabaseSchema &schema, const FeedExtras &extras)
    : ExportPipeline(std::make_unique<Feed>(writer, options, schema, extras), options.values,
                     options.keepEmptyText) {
  feed_->Choose(options.columns, options.offset);
}

ExportPipeline::ExportPipeline(std::unique_ptr<Feed> feed, ValueMode values, bool keepEmptyText)
    : feed_(std::move(feed)), last_(*feed_), salvaged_(last_) {
  Connect(values, keepEmptyText);
}

// Defined here, where Feed is complete, because unique_ptr needs the full type to delete it.
ExportPipeline::~ExportPipeline() = default;

const WriterStage &ExportPipeline::feed() const { return *feed_; }

void ExportPipeline::Connect(ValueMode values, bool keepEmptyText) {
  if (values != ValueMode::kStored) return;
  values_.emplace(&last_);
  values_->KeepEmptyText(keepEmptyText);
  salvaged_.SetNext(*values_);
  // The values stage never sees a dropped record, so it is told the next number: with record 3
  // left out, the following row still counts as 4.
  salvaged_.WhenLeftOut([this](uint64_t next) { values_->StartAtRecord(next); });
}

TableStage &ExportPipeline::input() {
  if (leaveOut_) return salvaged_;
  return values_ ? static_cast<TableStage &>(*values_) : last_;
}

void ExportPipeline::LeaveOut(std::vector<uint64_t> damaged) {
  // No row to leave out: the cells go on without that step.
  leaveOut_ = !damaged.empty();
  // Moved only after the emptiness test above, since a moved-from vector no longer tells.
  salvaged_.LeaveOut(std::move(damaged));
}

void ExportPipeline::StartAtRecord(uint64_t record) {
  if (values_) values_->StartAtRecord(record);
}

}  // namespace qadb::host
