// A saved XML file read back with libxml2 (not with our own document object)
// and asked by XPath.
#pragma once

#include "TestFiles.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <string>
#include <vector>

namespace osgard::test {

class SavedXml {
public:
    // prefix/uri: a namespace the expressions name ("p" for MS Project's, say).
    explicit SavedXml(const std::string& path, const char* prefix = nullptr, const char* uri = nullptr)
    {
        // Read from memory: the process's external-entity loader (the XML
        // document object's) refuses every file libxml2 opens by name.
        const std::string bytes = ReadAll(path);
        m_doc = bytes.empty() ? nullptr
                              : xmlReadMemory(bytes.data(), int(bytes.size()), nullptr, nullptr, XML_PARSE_NONET);
        if (!m_doc)
            return;
        m_xpath = xmlXPathNewContext(m_doc);
        if (prefix && uri)
            xmlXPathRegisterNs(m_xpath, BAD_CAST prefix, BAD_CAST uri);
    }
    ~SavedXml()
    {
        if (m_xpath)
            xmlXPathFreeContext(m_xpath);
        if (m_doc)
            xmlFreeDoc(m_doc);
    }
    SavedXml(const SavedXml&) = delete;
    SavedXml& operator=(const SavedXml&) = delete;

    bool Loaded() const { return m_doc != nullptr; }
    // The text of every node the expression selects, in document order.
    std::vector<std::string> All(const std::string& expression) const
    {
        std::vector<std::string> texts;
        if (!m_xpath)
            return texts;
        xmlXPathObjectPtr found = xmlXPathEvalExpression(BAD_CAST expression.c_str(), m_xpath);
        if (found && found->nodesetval)
            for (int i = 0; i < found->nodesetval->nodeNr; ++i) {
                xmlChar* text = xmlNodeGetContent(found->nodesetval->nodeTab[i]);
                texts.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
                xmlFree(text);
            }
        xmlXPathFreeObject(found);
        return texts;
    }
    std::string One(const std::string& expression) const
    {
        const auto all = All(expression);
        return all.empty() ? std::string("<none>") : all.front();
    }

private:
    xmlDocPtr m_doc = nullptr;
    xmlXPathContextPtr m_xpath = nullptr;
};

}  // namespace osgard::test
