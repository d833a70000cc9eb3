// Stores the files that a browser posts into a shared folder with a multipart form (every part of the
// field "uploadfile"; the query carries the "key" under which the upload window follows the progress).
// Each file arrives into a temporary file beside its destination and gets its final, never-colliding
// name only when its whole part has arrived and the file is closed; the upload is reported finished
// when every file was stored. Every failure removes its temporary file and reports the upload failed.
// The answer is a short plain-text message: "OK" when every file was stored; else the text of each file
// that failed, one per line; a form that brought no file gets the reasons of its refused parts.
// The dispatcher builds it on its stack for a multipart POST whose caller holds the U right and calls
// ReceiveFile once. It works on the connection thread, but for the disk writes of a part larger than one
// buffer (a worker of the write-behind pool); the upload-status table guards itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Vuxo {

class FormBodyBudget;
class HttpRequest;
class ServerContext;
class TemporaryUploadFile;
class UploadOutcome;
class UploadStatusTable;
class WriteBehindPool;

class UploadRequestProcessor {
public:
    // Reports to the program's upload-status table, takes its buffers from the program's budget of
    // waiting connections' buffers and writes behind with the program's pool.
    explicit UploadRequestProcessor(ServerContext& server);
    UploadRequestProcessor(ServerContext& server, UploadStatusTable& table, FormBodyBudget& budget,
                           WriteBehindPool& pool);
    virtual ~UploadRequestProcessor();

    // Handles the whole request and answers it (status 200 whatever the outcome; the body tells).
    void ReceiveFile(HttpRequest& request);

    // The answer's text.
    const std::string& GetMessage() const { return m_message; }

private:
    enum class PartCheck { Accepted, Refused, None };

    bool ValidateUploadTarget(HttpRequest& request, const std::string& folder);
    // Stores every file part of the body and sets the answer.
    void ReceiveParts(HttpRequest& request, const std::string& folder);
    // Skips to the next file part (Accepted) or the end (None); refused parts add their texts.
    PartCheck FindUploadPart(HttpRequest& request, std::string& refusals, std::vector<std::string>& failures);
    // Null when the current part is a file to store (m_fileName), else the refusal's text.
    const char* ReadUploadPartHeader(HttpRequest& request);
    // Stores the current part; "" when stored, else the failure's text. `connected` turns false when
    // the connection failed, so no further part can be read.
    std::string ReceiveToFile(HttpRequest& request, const std::string& folder, const std::string& key,
                              int64_t total, UploadOutcome& outcome, bool& connected);
    // Copies the current part into the file; "" when the part arrived whole, else the failure's text.
    std::string CopyPartToFile(HttpRequest& request, TemporaryUploadFile& file, const std::string& key);

    ServerContext& m_server;
    UploadStatusTable& m_table;
    FormBodyBudget& m_budget;
    WriteBehindPool& m_pool;
    std::string m_message;
    std::string m_fileName; // the current part's file name, made safe when accepted
    int m_accepted = 0;     // file parts taken to be stored
    int64_t m_stored = 0;   // bytes of the files stored so far
};

} // namespace Vuxo
