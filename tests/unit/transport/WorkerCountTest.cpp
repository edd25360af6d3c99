// The size of the context's worker pool for a number of processors: the
// size it logs, and how many workers it runs.
#include "framework/transport/TransContext.h"

#include <gtest/gtest.h>

namespace {

using ZivovaZeruz::TransContext;

TEST(WorkerCount, HalfTheProcessorsAtLeastTwo)
{
    struct Row
    {
        unsigned processors;
        unsigned workers;
    };
    const Row rows[] = {{0, 2}, {1, 2}, {2, 2}, {3, 2},  {4, 2},  {5, 2},
                        {6, 3}, {7, 3}, {8, 4}, {16, 8}, {33, 16}};
    for (const Row& row : rows)
        EXPECT_EQ(TransContext::WorkerCount(row.processors), row.workers) << row.processors;
}

TEST(WorkerCount, OneWorkerRunsWhateverThePool)
{
    for (unsigned processors : {0u, 1u, 2u, 6u, 16u, 33u})
        EXPECT_EQ(TransContext::RunWorkerCount(processors), 1u) << processors;
}

} // namespace
