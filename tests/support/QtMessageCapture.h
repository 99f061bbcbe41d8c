#pragma once
// Collects everything that goes to Qt's message log while an object of this class
// lives, with its level, and puts the previous handler back afterwards.

#include <QString>
#include <QtGlobal>

#include <string>
#include <utility>
#include <vector>

class QtMessageCapture
{
public:
    using Message = std::pair<QtMsgType, std::string>;

    QtMessageCapture()
    {
        messages().clear();
        m_previous = qInstallMessageHandler(&QtMessageCapture::collect);
    }
    ~QtMessageCapture() { qInstallMessageHandler(m_previous); }
    QtMessageCapture(const QtMessageCapture&) = delete;
    QtMessageCapture& operator=(const QtMessageCapture&) = delete;

    static std::vector<Message>& messages()
    {
        static std::vector<Message> collected;
        return collected;
    }

private:
    static void collect(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        messages().emplace_back(type, text.toStdString());
    }

    QtMessageHandler m_previous = nullptr;
};
