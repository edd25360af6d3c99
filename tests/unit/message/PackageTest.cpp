#include "framework/message/Package.h"

#include <gtest/gtest.h>

using ZivovaZeruz::Package;

TEST(Package, SerializeFramesTheText)
{
    Package p;
    p.SetValue("A", 1);
    EXPECT_EQ(p.Serialize(), std::string("\n7\n{\"A\":1}"));
}
