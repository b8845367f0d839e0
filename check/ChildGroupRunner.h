// Runs each part of the run in a child process of this program, whose controller lives in that
// child: a crash there becomes the finding of the call it happened in, and a call that hangs is
// ended, while the run goes on with the next part.
#pragma once

#include "RunCollector.h"

#include <QStringList>

class ChildGroupRunner
{
public:
    // childArguments: the command line every child gets (the plugin, the program identifier).
    explicit ChildGroupRunner(QStringList childArguments);

    void run(const GroupPlan &plan, const GroupSettings &settings, RunCollector &collector);

private:
    const QStringList childArguments_;
};
