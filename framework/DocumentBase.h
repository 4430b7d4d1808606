#pragma once

#include <QString>

#include <functional>

// The base of a document: a title and a path. The frame shows the title; a new
// document is "Untitled" with no path.
class CDocumentBase {
public:
    CDocumentBase() = default;
    virtual ~CDocumentBase() = default;
    CDocumentBase(const CDocumentBase&) = delete;
    CDocumentBase& operator=(const CDocumentBase&) = delete;

    // Makes this the new, untitled document; false when that fails.
    virtual bool OnNewDocument();

    const QString& GetTitle() const { return m_title; }
    void SetTitle(const QString& title);
    const QString& GetPathName() const { return m_pathName; }
    // Sets the path and, as title, the file's name.
    void SetPathName(const QString& path);

    // Called with the new title whenever it changes.
    void SetTitleListener(std::function<void(const QString&)> listener);

private:
    QString m_title;
    QString m_pathName;
    std::function<void(const QString&)> m_titleListener;
};
