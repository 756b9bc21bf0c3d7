"""The pdf2text module against the command line: its interface, its text, its threads."""
import os
import subprocess
import tempfile
import threading
import unittest

import pdf2text

from helpers import PDF2TEXT, cli_stdout, corpus_files, fixture, module_stdout, tree

THREE = fixture("cli", "three-pages.pdf")
ACCENTS = fixture("cli", "accents.pdf")
ENCRYPTED = fixture("cli", "encrypted.pdf")
NOT_PDF = fixture("cli", "not-a-pdf.pdf")


class Interface(unittest.TestCase):
    def test_document_reads_like_the_command_line(self):
        with pdf2text.open(THREE) as doc:
            self.assertEqual((doc.page_count, len(doc)), (3, 3))
            self.assertFalse(doc.encrypted)
            self.assertFalse(doc.repaired)
            self.assertIsInstance(doc.info, dict)
            pages = list(doc.pages())
            self.assertEqual(module_stdout(doc), cli_stdout(THREE))
            self.assertIn("Second page", pages[1])
            self.assertEqual(doc.page(2), pages[1])
            self.assertEqual(list(doc.pages(2, 3)), pages[1:])
            self.assertEqual(list(doc.pages(3, 2)), [])
            records = doc.records(1)
            self.assertEqual("".join(r.text for r in records), "First page")
            self.assertEqual(records[0].font, "Helvetica")
            self.assertGreater(records[0].size, 0)
        self.assertTrue(doc.closed)
        with self.assertRaises(ValueError):
            doc.page(1)

    def test_bytes_open_like_the_file(self):
        with open(ACCENTS, "rb") as f:
            data = f.read()
        for source in (data, bytearray(data), memoryview(data)):
            with pdf2text.open(source) as doc:
                self.assertEqual(module_stdout(doc), cli_stdout(ACCENTS))

    def test_text_modes_as_the_command_line_writes_them(self):
        for mode in ("reading", "layout"):
            with pdf2text.open(THREE) as doc:
                self.assertEqual(module_stdout(doc, mode=mode), cli_stdout(THREE, mode=mode))

    def test_word_boxes_as_the_command_line_writes_them(self):
        # Every page of a multi-column fixture and a three-page file, in every order.
        for path in (THREE, fixture("order", "columns-reversed.pdf")):
            for mode in ("content", "reading", "layout"):
                args = [PDF2TEXT, "--words", "--stdout", "-q", "-j", "1", "--mode", mode,
                        "--ocr", "off", "--", path]
                out = subprocess.run(args, capture_output=True, check=True).stdout.decode()
                pages = out.split("\f")
                with pdf2text.open(path) as doc:
                    for n in range(1, doc.page_count + 1):
                        want = []
                        for line in pages[n - 1].split("\r\n"):
                            if line:
                                f = line.split("\t")
                                want.append((*map(float, f[1:6]), f[6]))
                        self.assertEqual(doc.words(n, mode=mode), want, (path, mode, n))
                        self.assertTrue(want, (path, mode, n))

    def test_arguments_out_of_range_or_unknown(self):
        with pdf2text.open(THREE) as doc:
            for call, error in [
                (lambda: doc.page(0), IndexError),
                (lambda: doc.page(4), IndexError),
                (lambda: doc.pages(1, 4), IndexError),
                (lambda: doc.pages(4), IndexError),
                (lambda: doc.page(1, mode="nonsense"), ValueError),
                (lambda: doc.page(1, encoding="latin9"), ValueError),
                (lambda: doc.words(4), IndexError),
                (lambda: doc.words(1, mode="nonsense"), ValueError),
            ]:
                with self.assertRaises(error):
                    call()

    def test_open_failures_carry_the_engine_code(self):
        with self.assertRaises(FileNotFoundError):
            pdf2text.open(fixture("cli", "no-such-file.pdf"))
        with self.assertRaises(pdf2text.DamagedFileError) as caught:
            pdf2text.open(NOT_PDF)
        self.assertEqual(caught.exception.code, 401)
        for password in (None, "wrong"):
            with self.assertRaises(pdf2text.PasswordError) as caught:
                pdf2text.open(ENCRYPTED, password=password)
            self.assertEqual(caught.exception.code, 404)
            self.assertTrue(caught.exception.message)
        with pdf2text.open(ENCRYPTED, password="user-pw") as doc:
            self.assertTrue(doc.encrypted)
            self.assertEqual(module_stdout(doc), cli_stdout(ENCRYPTED, "user-pw"))

    def test_page_bytes_and_convert_match_the_command_line_files(self):
        with tempfile.TemporaryDirectory() as tmp:
            cli_out, mod_out = os.path.join(tmp, "cli"), os.path.join(tmp, "module")
            for enc in ("utf8", "unicode", "unicode-be", "ansi"):
                subprocess.run([PDF2TEXT, "-q", "-e", enc, "-o", os.path.join(cli_out, enc),
                                ACCENTS, NOT_PDF], stderr=subprocess.DEVNULL, check=False)
                results = pdf2text.convert([ACCENTS, NOT_PDF], os.path.join(mod_out, enc),
                                           encoding=enc, jobs=2)
                self.assertEqual([r["file"] for r in results], [ACCENTS, NOT_PDF])
                self.assertEqual((results[0]["pages_written"], results[0]["error"]), (2, None))
                self.assertEqual(results[1]["error"]["code"], 401)
                with pdf2text.open(ACCENTS) as doc:
                    pages = list(doc.pages(encoding=enc))
                folder = os.path.join(cli_out, enc, "accents")
                for n, page in enumerate(pages, 1):
                    with open(os.path.join(folder, "%d.txt" % n), "rb") as f:
                        self.assertEqual(page, f.read())
            self.assertEqual(tree(cli_out), tree(mod_out))
            with self.assertRaises(ValueError):
                pdf2text.convert(ACCENTS, mod_out, jobs=0)


class Corpus(unittest.TestCase):
    def test_text_identical_to_the_command_line(self):
        files = corpus_files() or [(THREE, None), (ACCENTS, None), (ENCRYPTED, "user-pw")]
        compared = 0
        for path, password in files:
            try:
                doc = pdf2text.open(path, password=password)
            except pdf2text.Error:
                continue
            with doc, self.subTest(path=path):
                self.assertEqual(module_stdout(doc), cli_stdout(path, password))
                compared += 1
        self.assertGreater(compared, 0)


class Threads(unittest.TestCase):
    def test_threads_give_what_one_thread_gives(self):
        # The corpus's larger files keep both threads inside the engine at the same time.
        files = sorted(corpus_files(max_bytes=4_000_000), key=lambda f: -os.path.getsize(f[0]))
        files = [f for f in files if f[1] is None][:2] or [(THREE, None), (ACCENTS, None)]
        docs = [pdf2text.open(path) for path, _ in files]
        alone = [module_stdout(doc) for doc in docs]
        # Two documents at once, then two threads on one document.
        for plan in ([docs[0], docs[1]], [docs[0], docs[0]]):
            got = [None, None]

            def read(i):
                got[i] = module_stdout(plan[i])

            threads = [threading.Thread(target=read, args=(i,)) for i in range(2)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            self.assertEqual(got, [alone[docs.index(d)] for d in plan])
        for doc in docs:
            doc.close()


class Hostile(unittest.TestCase):
    def test_hostile_files_raise_instead_of_crashing(self):
        folder = fixture("hostile")
        raised = 0
        for name in sorted(os.listdir(folder)):
            # The decompression bombs take seconds each to reach their limit, and the engine's
            # own tests run them already; the structural ones are what a binding can get wrong.
            if not name.endswith(".pdf") or name.endswith("-bomb.pdf"):
                continue
            with self.subTest(name=name):
                try:
                    with pdf2text.open(os.path.join(folder, name)) as doc:
                        for n in range(1, min(doc.page_count, 5) + 1):
                            try:
                                self.assertIsInstance(doc.page(n), str)
                            except pdf2text.Error as e:
                                self.assertTrue(e.message)
                                raised += 1
                except pdf2text.Error as e:
                    self.assertTrue(e.message)
                    raised += 1
        self.assertGreater(raised, 0)


if __name__ == "__main__":
    unittest.main()
