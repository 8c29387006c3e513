#!/usr/bin/env python3
"""A stand-in for the tax agency's records service, for the tests only.

  vf_agency.py certs DIR PASSWORD   makes a test CA, a server certificate for 127.0.0.1 and a
                                    client certificate (DIR/client.p12 under PASSWORD)
  vf_agency.py serve DIR XSD        serves HTTPS on 127.0.0.1 (port written to DIR/port),
                                    demanding a client certificate of the test CA

Each message is validated against the schema with xmllint and answered as the file DIR/mode
says: "accept", "errors", "reject", "wait N" (accept and ask for N seconds), "slow N" (accept
after N seconds), "hold" (accept once the file DIR/release exists) or "silent" (register the
records but send no answer). Records already
registered are answered as duplicates; an annulment of an invoice the service holds no
registration of is refused unless it says SinRegistroPrevio. Every record received is appended to
DIR/received; every record registered to DIR/registered; every message to DIR/messages as
"<time received> <records> <Incidencia or ->".
"""
import http.server
import os
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ET

SF = "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/tike/cont/ws/SuministroInformacion.xsd"
LR = "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/tike/cont/ws/SuministroLR.xsd"
SOAP = "http://schemas.xmlsoap.org/soap/envelope/"


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certs(folder, password):
    p = lambda name: os.path.join(folder, name)
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", p("ca.key"), "-out", p("ca.pem"),
        "-days", "2", "-subj", "/CN=Quorvel Test CA")
    with open(p("server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\n")
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", p("server.key"), "-out", p("server.csr"),
        "-subj", "/CN=127.0.0.1")
    run("openssl", "x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
        "-CAcreateserial", "-out", p("server.pem"), "-days", "2", "-extfile", p("server.ext"))
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", p("client.key"), "-out", p("client.csr"),
        "-subj", "/CN=B28765436 Comercial Quorvel Demo")
    run("openssl", "x509", "-req", "-in", p("client.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
        "-CAcreateserial", "-out", p("client.pem"), "-days", "2")
    run("openssl", "pkcs12", "-export", "-inkey", p("client.key"), "-in", p("client.pem"), "-out", p("client.p12"),
        "-passout", "pass:" + password)
    os.remove(p("client.key"))


def text(el, path):
    found = el.find(path, {"sf": SF})
    return found.text.strip() if found is not None and found.text else ""


class Handler(http.server.BaseHTTPRequestHandler):
    folder = "."
    xsd = ""

    def log_message(self, *args):
        pass

    def answer(self, status, body):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "text/xml; charset=UTF-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def fault(self, why):
        self.answer(500, '<?xml version="1.0" encoding="UTF-8"?><env:Envelope xmlns:env="%s"><env:Body><env:Fault>'
                         '<faultcode>env:Client</faultcode><faultstring>%s</faultstring></env:Fault></env:Body>'
                         '</env:Envelope>' % (SOAP, why))

    def do_POST(self):
        received_at = time.time()
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        mode = open(os.path.join(self.folder, "mode")).read().split()
        try:
            envelope = ET.fromstring(body)
            message = envelope.find("{%s}Body/{%s}RegFactuSistemaFacturacion" % (SOAP, LR))
        except ET.ParseError:
            message = None
        if message is None:
            return self.fault("no RegFactuSistemaFacturacion in the body")
        with tempfile.NamedTemporaryFile("wb", suffix=".xml", delete=False) as f:
            f.write(ET.tostring(message))
            name = f.name
        check = subprocess.run(["xmllint", "--noout", "--schema", self.xsd, name], capture_output=True, text=True)
        os.remove(name)
        if check.returncode != 0:
            with open(os.path.join(self.folder, "invalid"), "a") as f:
                f.write(check.stderr)
            return self.fault("4102 schema: " + check.stderr.replace("<", "").replace("&", "")[:300])

        incidence = message.find("{%s}Cabecera/{%s}RemisionVoluntaria/{%s}Incidencia" % (LR, SF, SF))
        with open(os.path.join(self.folder, "messages"), "a") as f:
            f.write("%.3f %d %s\n" % (received_at, len(message.findall("{%s}RegistroFactura" % LR)),
                                      incidence.text if incidence is not None else "-"))

        registered_path = os.path.join(self.folder, "registered")
        registered = set(open(registered_path).read().split()) if os.path.exists(registered_path) else set()
        lines = []
        states = []
        for reg in message.findall("{%s}RegistroFactura" % LR):
            alta = reg.find("{%s}RegistroAlta" % SF)
            rec = alta if alta is not None else reg.find("{%s}RegistroAnulacion" % SF)
            op = "Alta" if alta is not None else "Anulacion"
            suffix = "" if alta is not None else "Anulada"
            num = text(rec, "sf:IDFactura/sf:NumSerieFactura" + suffix)
            date = text(rec, "sf:IDFactura/sf:FechaExpedicionFactura" + suffix)
            nif = text(rec, "sf:IDFactura/sf:IDEmisorFactura" + suffix)
            key = "%s:%s:%s" % (op, num, text(rec, "sf:Huella"))
            with open(os.path.join(self.folder, "received"), "a") as f:
                f.write(key + "\n")
            extra = ""
            holds_alta = any(k.startswith("Alta:%s:" % num) for k in registered)
            if key in registered:
                state, code, desc = "Incorrecto", "3000", "Registro de facturacion duplicado."
                extra = ("<tikR:RegistroDuplicado><tik:IdPeticionRegistroDuplicado>1</tik:IdPeticionRegistroDuplicado>"
                         "<tik:EstadoRegistroDuplicado>Correcta</tik:EstadoRegistroDuplicado></tikR:RegistroDuplicado>")
            elif op == "Anulacion" and not holds_alta and text(rec, "sf:SinRegistroPrevio") != "S":
                state, code, desc = "Incorrecto", "3002", "No existe el registro de facturacion."
            elif mode[0] == "errors":
                state, code, desc = "AceptadoConErrores", "2000", "El calculo de la huella suministrada es incorrecta."
            elif mode[0] == "reject":
                state, code, desc = "Incorrecto", "1105", "El NIF del destinatario no esta identificado."
            else:
                state, code, desc = "Correcto", "", ""
            if state != "Incorrecto" or code == "3000":
                if key not in registered:
                    with open(registered_path, "a") as f:
                        f.write(key + "\n")
                    registered.add(key)
            states.append(state)
            error = ("<tikR:CodigoErrorRegistro>%s</tikR:CodigoErrorRegistro><tikR:DescripcionErrorRegistro>%s"
                     "</tikR:DescripcionErrorRegistro>" % (code, desc)) if code else ""
            lines.append("<tikR:RespuestaLinea><tikR:IDFactura><tik:IDEmisorFactura>%s</tik:IDEmisorFactura>"
                         "<tik:NumSerieFactura>%s</tik:NumSerieFactura><tik:FechaExpedicionFactura>%s"
                         "</tik:FechaExpedicionFactura></tikR:IDFactura><tikR:Operacion><tik:TipoOperacion>%s"
                         "</tik:TipoOperacion></tikR:Operacion><tikR:EstadoRegistro>%s</tikR:EstadoRegistro>%s%s"
                         "</tikR:RespuestaLinea>" % (nif, num, date, op, state, error, extra))
        if mode[0] == "slow":
            time.sleep(float(mode[1]))
        if mode[0] == "hold":
            deadline = time.time() + 60
            while not os.path.exists(os.path.join(self.folder, "release")) and time.time() < deadline:
                time.sleep(0.05)
        if mode[0] == "silent":
            time.sleep(float(mode[1]) if len(mode) > 1 else 5)
            return
        wait = mode[1] if mode[0] == "wait" else "0"
        overall = "Correcto" if all(s == "Correcto" for s in states) else (
            "Incorrecto" if all(s == "Incorrecto" for s in states) else "ParcialmenteCorrecto")
        self.answer(200, '<?xml version="1.0" encoding="UTF-8"?><env:Envelope xmlns:env="%s"><env:Body>'
                         '<tikR:RespuestaRegFactuSistemaFacturacion xmlns:tikR="https://www2.agenciatributaria.gob.es/'
                         'static_files/common/internet/dep/aplicaciones/es/aeat/tike/cont/ws/RespuestaSuministro.xsd" '
                         'xmlns:tik="%s"><tikR:CSV>CSV%08d</tikR:CSV><tikR:TiempoEsperaEnvio>%s</tikR:TiempoEsperaEnvio>'
                         '<tikR:EstadoEnvio>%s</tikR:EstadoEnvio>%s</tikR:RespuestaRegFactuSistemaFacturacion>'
                         '</env:Body></env:Envelope>' % (SOAP, SF, int(time.time()) % 100000000, wait, overall,
                                                         "".join(lines)))


def serve(folder, xsd):
    Handler.folder = folder
    Handler.xsd = xsd
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
    context.load_verify_locations(os.path.join(folder, "ca.pem"))
    context.verify_mode = ssl.CERT_REQUIRED
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(os.path.join(folder, "port.tmp"), "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
    # A test killed before it could stop the stand-in must not leave it running (holding its
    # port and whatever it inherited).
    parent = os.getppid()

    def orphaned():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)

    threading.Thread(target=orphaned, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    if sys.argv[1] == "certs":
        make_certs(sys.argv[2], sys.argv[3])
    else:
        serve(sys.argv[2], sys.argv[3])
