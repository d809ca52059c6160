// The reports of a finished fax are printed once the event is off the
// queue: the printer's sink, a command of the test's own, counts the events
// stored at the moment the report arrives.
#include <sys/stat.h>

#include "server/server_config.h"
#include "server/server_loop.h"
#include "server/tests/loop_fixture.h"

namespace server::test {
namespace {

using FinishPrint = LoopTree;

TEST_F(FinishPrint, TheReportIsPrintedAfterTheEventIsDeleted) {
  StartServer(LoopTreeWith(SendingLines(1, kOutgoingReport)));
  const std::string sink = dir_ + "/sink";
  WriteHostFile(sink, "#!/bin/sh\ncat > /dev/null\nsqlite3 '" + Host("INI/event.dat") +
                          "' 'select count(*) from records' >> '" + dir_ + "/counts'\n");
  chmod(sink.c_str(), 0755);
  Set("DOS_LPT1", "|" + sink);
  records::EventForm form = NewEvent("P1");
  Queue(form);
  ServerPass();
  ServerPass();
  EXPECT_FALSE(Queued("P1").has_value());
  EXPECT_EQ(ReadHostFile(dir_ + "/counts"), "0\n");
}

}  // namespace
}  // namespace server::test
