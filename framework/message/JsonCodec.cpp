#include "framework/message/JsonCodec.h"

#include <json/reader.h>
#include <json/writer.h>

#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

namespace ZivovaZeruz {

namespace {

// Objects handed out one caller at a time and taken back for the next. The
// pool grows to the number of threads that ever used it at once.
template <class T> class Pool
{
public:
    template <class Make> std::unique_ptr<T> Take(Make&& make)
    {
        {
            std::lock_guard lock(m_lock);
            if (!m_idle.empty()) {
                std::unique_ptr<T> item = std::move(m_idle.back());
                m_idle.pop_back();
                return item;
            }
        }
        return make();
    }

    void Give(std::unique_ptr<T> item)
    {
        std::lock_guard lock(m_lock);
        m_idle.push_back(std::move(item));
    }

private:
    std::mutex m_lock;
    std::vector<std::unique_ptr<T>> m_idle;
};

// Takes an object from a pool and gives it back when the scope ends, also
// when the work in between raises.
template <class T> class Borrowed
{
public:
    template <class Make> Borrowed(Pool<T>& pool, Make&& make) : m_pool(pool), m_item(pool.Take(make)) {}
    ~Borrowed() { m_pool.Give(std::move(m_item)); }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;
    T& operator*() const { return *m_item; }
    T* operator->() const { return m_item.get(); }

private:
    Pool<T>& m_pool;
    std::unique_ptr<T> m_item;
};

std::unique_ptr<Json::CharReader> MakeReader()
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

// A writer with the stream it writes into, so the stream's buffer is reused too.
struct Writer
{
    std::unique_ptr<Json::StreamWriter> writer;
    std::ostringstream out;
};

std::unique_ptr<Writer> MakeWriter()
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    auto made = std::make_unique<Writer>();
    made->writer.reset(builder.newStreamWriter());
    return made;
}

Pool<Json::CharReader>& Readers()
{
    static Pool<Json::CharReader> readers;
    return readers;
}

Pool<Writer>& Writers()
{
    static Pool<Writer> writers;
    return writers;
}

} // namespace

bool JsonCodec::Read(const char* text, std::size_t length, Json::Value& value, std::string& errors)
{
    Borrowed<Json::CharReader> reader(Readers(), MakeReader);
    try {
        return reader->parse(text, text + length, &value, &errors);
    } catch (const Json::Exception& error) {
        // The reader raises instead of failing when the nesting passes its
        // depth limit.
        errors = error.what();
        return false;
    }
}

std::string JsonCodec::Write(const Json::Value& value)
{
    Borrowed<Writer> writer(Writers(), MakeWriter);
    writer->out.str(std::string());
    writer->out.clear();
    writer->writer->write(value, &writer->out);
    std::string text = writer->out.str();
    // A very large message leaves no large buffer behind in the pool. Setting
    // the stream's text anew would keep the buffer it grew; a fresh stream
    // has none, and the grown one goes with the old.
    if (text.size() > 64 * 1024)
        std::ostringstream().swap(writer->out);
    return text;
}

} // namespace ZivovaZeruz
