/*
 * Holds a document's title and path, passing each title set to one listener.
 */
#include "framework/DocumentBase.h"

#include "framework/FileNames.h"

#include <QCoreApplication>
#include <QFileInfo>

bool CDocumentBase::OnNewDocument() {
    m_pathName.clear();
    SetTitle(QCoreApplication::translate("CDocumentBase", "Untitled"));
    return true;
}

void CDocumentBase::SetTitle(const QString& title) {
    m_title = title;
    if (m_titleListener) {
        m_titleListener(m_title);
    }
}

void CDocumentBase::SetPathName(const QString& path) {
    m_pathName = path;
    SetTitle(DisplayFileName(QFileInfo(path).fileName()));
}

void CDocumentBase::SetTitleListener(std::function<void(const QString&)> listener) {
    m_titleListener = std::move(listener);
    // A new listener gets the current title at once, so it may be attached after the title was
    // set; an empty function detaches the old one.
    if (m_titleListener) {
        m_titleListener(m_title);
    }
}
