// A mail store made by outside tools for the tests: Python's mailbox and email packages
// write a Maildir++ tree, python3-vobject an address book. The mails:
//   inbox, new/: "Buchung für Zimmer 3" (Latin-1 encoded word, quoted-printable Latin-1
//                body, sender "Jörg Müller"), unread
//   inbox, cur/ seen: "Anfrage Ferienwohnung" (UTF-8 encoded word, base64 UTF-8 body, two
//                attachments "plan.pdf" and "Übersicht.txt"), importance high
//   inbox, cur/ seen: "Newsletter" (HTML only)
//   .INBOX.Bookings: "Storno 17"; .Archive, .Archive.2026: "Alt 2025"
// The address book (~/.contacts with the sub-folders "family" and "work"): Anna Berg,
// Bernd Cordes (two addresses), Carla Dorn (in work); the lists "Team" (Anna, a mailto:
// address, the list "Inner"), "Inner" (Bernd, "Team" again) and "Loop" (itself).
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <string>

namespace qen::testing {

inline QString Python() { return QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// Runs a Python script with the arguments; its standard output, or the failure in *error.
inline QString RunPython(const QString& script, const QStringList& args, QString* error = nullptr) {
  QProcess p;
  p.start(Python(), QStringList{"-c", script} + args);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    if (error != nullptr)
      *error = QString::fromUtf8(p.readAllStandardError()) + p.errorString();
    return {};
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

inline const char* kMakeStoreScript = R"PY(
import mailbox, os, sys, time
from email.mime.text import MIMEText
from email.mime.multipart import MIMEMultipart
from email.mime.application import MIMEApplication
from email.header import Header
import vobject

root = sys.argv[1]
md = mailbox.Maildir(os.path.join(root, 'Maildir'), create=True)

m1 = MIMEText('Grüße aus Köln\nAnreise: 2026-05-01\nAbreise: 2026-05-04\nName: Jörg Müller\n', 'plain', 'iso-8859-1')
m1['Subject'] = Header('Buchung für Zimmer 3', 'iso-8859-1')
m1['From'] = '%s <joerg@example.org>' % Header('Jörg Müller', 'iso-8859-1').encode()
m1['To'] = 'desk@lodge.example'
m1['Date'] = 'Fri, 01 May 2026 10:00:00 +0000'
k1 = mailbox.MaildirMessage(m1)
k1.set_subdir('new')
md.add(k1)

m2 = MIMEMultipart()
m2['Subject'] = Header('Anfrage Ferienwohnung', 'utf-8')
m2['From'] = 'Ana Lima <ana@example.net>'
m2['To'] = 'desk@lodge.example'
m2['Cc'] = 'Office <office@lodge.example>'
m2['Reply-To'] = 'ana.private@example.net'
m2['Importance'] = 'high'
m2.attach(MIMEText('Olá! Chegada 2026-06-10, saída 2026-06-12.\n', 'plain', 'utf-8'))
pdf = MIMEApplication(bytes(range(256)) * 4, 'pdf')
pdf.add_header('Content-Disposition', 'attachment', filename='plan.pdf')
m2.attach(pdf)
txt = MIMEApplication('Übersicht der Zimmer\n'.encode('utf-8'), 'octet-stream')
txt.add_header('Content-Disposition', 'attachment', filename=('utf-8', '', 'Übersicht.txt'))
m2.attach(txt)
k2 = mailbox.MaildirMessage(m2)
k2.set_subdir('cur')
k2.set_flags('S')
md.add(k2)

m3 = MIMEText('<html><body><p>Spring offers &amp; more</p><p>Line two</p></body></html>', 'html', 'utf-8')
m3['Subject'] = 'Newsletter'
m3['From'] = 'news@example.com'
k3 = mailbox.MaildirMessage(m3)
k3.set_subdir('cur')
k3.set_flags('RS')
md.add(k3)

for name, subject in (('INBOX.Bookings', 'Storno 17'), ('Archive', None), ('Archive.2026', 'Alt 2025')):
    f = md.add_folder(name)
    if subject:
        m = MIMEText('old\n', 'plain', 'us-ascii')
        m['Subject'] = subject
        m['From'] = 'x@example.org'
        f.add(mailbox.MaildirMessage(m))

book = os.path.join(root, '.contacts')
for sub in ('family', 'work'):
    os.makedirs(os.path.join(book, sub), exist_ok=True)

def card(path, fn, emails=(), uid=None, kind=None, members=()):
    c = vobject.vCard()
    c.add('n').value = vobject.vcard.Name(family=fn.split(' ')[-1], given=fn.split(' ')[0])
    c.add('fn').value = fn
    for e in emails:
        c.add('email').value = e
    if uid:
        c.add('uid').value = uid
    if kind:
        c.add('kind').value = kind
    for m in members:
        c.add('member').value = m
    with open(os.path.join(book, path), 'w', encoding='utf-8') as f:
        f.write(c.serialize())

card('family/anna.vcf', 'Anna Berg', ['anna@example.org'], 'urn:uuid:anna')
card('family/bernd.vcf', 'Bernd Cordes', ['bernd@example.org', 'b.cordes@example.org'], 'urn:uuid:bernd')
card('work/carla.vcf', 'Carla Dorn with a name long enough to be folded over two lines by the writer',
     ['carla@example.com'], 'urn:uuid:carla')
card('work/team.vcf', 'Team', [], 'urn:uuid:team', 'group',
     ['urn:uuid:anna', 'mailto:guest@example.com', 'urn:uuid:inner'])
card('work/inner.vcf', 'Inner', [], 'urn:uuid:inner', 'group', ['urn:uuid:bernd', 'urn:uuid:team'])
card('work/loop.vcf', 'Loop', [], 'urn:uuid:loop', 'group', ['urn:uuid:loop'])
)PY";

// What Python reads of every message now in the tree: one line per message, "folder|unique|
// subject|body digest|attachment names and digests", sorted.
inline const char* kListStoreScript = R"PY(
import mailbox, os, sys, hashlib, email, email.policy
root = sys.argv[1]
md = mailbox.Maildir(root, create=False)
out = []
def walk(box, name):
    for key in box.keys():
        msg = email.message_from_bytes(box.get_bytes(key), policy=email.policy.default)
        body = msg.get_body(preferencelist=('plain', 'html'))
        text = body.get_content() if body is not None else ''
        atts = []
        for part in msg.iter_attachments():
            atts.append('%s=%s' % (part.get_filename(), hashlib.sha1(part.get_payload(decode=True) or b'').hexdigest()[:10]))
        out.append('%s|%s|%s|%s|%s' % (name, key, msg['subject'], hashlib.sha1(text.encode()).hexdigest()[:10], ','.join(atts)))
walk(md, 'INBOX')
for f in md.list_folders():
    walk(md.get_folder(f), f)
print('\n'.join(sorted(out)))
)PY";

// A temporary home holding the store (Maildir and .contacts).
struct StoreFixture {
  QTemporaryDir home;
  QString error;
  bool Make() {
    if (!home.isValid()) return false;
    RunPython(QString::fromUtf8(kMakeStoreScript), {home.path()}, &error);
    return error.isEmpty();
  }
  QString Maildir() const { return home.path() + "/Maildir"; }
  QString Contacts() const { return home.path() + "/.contacts"; }
  QStringList Listing() const {
    QString err;
    const QString out = RunPython(QString::fromUtf8(kListStoreScript), {Maildir()}, &err);
    if (!err.isEmpty()) return {"python failed: " + err};
    return out.split('\n', Qt::SkipEmptyParts);
  }
};

}  // namespace qen::testing
