#include "framework/message/Parameter.h"

#include <gtest/gtest.h>

using ZivovaZeruz::Parameter;

TEST(Parameter, DefaultIsNull)
{
    Parameter p;
    EXPECT_EQ(p.ToString(), "null");
    EXPECT_TRUE(p.IsEmpty());
    EXPECT_EQ(p.Size(), 0u);
}
