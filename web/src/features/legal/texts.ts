// The fixed legal texts (German in both languages) and the tab table of the legal dialog.
import { tr } from '@/lib/i18n';

export const legalTabIds = ['impressum', 'datenschutz', 'nutzung', 'hinweis'] as const;
export type LegalTabId = (typeof legalTabIds)[number];

export interface LegalSection { heading: string; paragraphs: string[] }

/** Provider details are settings of the build. */
export const legalProvider = {
  name: process.env.NEXT_PUBLIC_VN_PROVIDER_NAME || 'VELLANORDA',
  address: process.env.NEXT_PUBLIC_VN_PROVIDER_ADDRESS || 'Anschrift laut Build-Einstellung',
  email: process.env.NEXT_PUBLIC_VN_PROVIDER_EMAIL || 'kontakt@vellanorda.app',
};

export function legalTabLabel(id: LegalTabId): string {
  switch (id) {
    case 'impressum': return 'Impressum';
    case 'datenschutz': return tr('Datenschutz', 'Privacy');
    case 'nutzung': return tr('Nutzung', 'Terms');
    case 'hinweis': return tr('Keine Anlageberatung', 'No investment advice');
  }
}

export function legalTabTitle(id: LegalTabId): string {
  switch (id) {
    case 'impressum': return 'Impressum (§ 5 DDG)';
    case 'datenschutz': return tr('Datenschutzerklärung (Art. 13 DSGVO)', 'Privacy policy (Art. 13 GDPR, in German)');
    case 'nutzung': return tr('Nutzungsbedingungen', 'Terms of use (in German)');
    case 'hinweis': return tr('Wichtiger Hinweis', 'Important notice (in German)');
  }
}

const p = legalProvider;
const contact = `${p.name}, ${p.address}, E-Mail: ${p.email}`;

export const legalTexts: Record<LegalTabId, LegalSection[]> = {
  impressum: [
    { heading: 'Angaben gemäß § 5 DDG', paragraphs: [p.name, p.address, `E-Mail: ${p.email}`] },
    { heading: 'Verantwortlich für den Inhalt nach § 18 Abs. 2 MStV', paragraphs: [p.name, 'Anschrift wie oben'] },
    { heading: 'Hinweis zur Anwendung', paragraphs: [
      'VELLANORDA ist eine lokal arbeitende Planungsanwendung („local first“). Die Verarbeitung deiner Finanzdaten findet ausschließlich auf deinem eigenen Gerät statt.',
    ] },
  ],
  datenschutz: [
    { heading: '1. Verantwortlicher (Art. 13 Abs. 1 lit. a DSGVO)', paragraphs: [contact] },
    { heading: '2. Lokale Verarbeitung, keine Telemetrie', paragraphs: [
      'Alle Konten, Buchungen, Verträge, Prognosen und Einstellungen werden lokal auf deinem Gerät in IndexedDB und localStorage gespeichert. Diese Speicherung ist für die von dir gewünschte Funktion technisch erforderlich (§ 25 Abs. 2 Nr. 2 TDDDG).',
      'Es werden keine Analyse-, Werbe- oder Tracking-Dienste und keine externen Schriftarten eingesetzt. Daten verlassen dein Gerät nur in den unten genannten Fällen und – abgesehen von der Update-Prüfung – nur, wenn du die jeweilige Funktion startest oder einschaltest.',
    ] },
    { heading: '3. Auslieferung der Web-Version und der Update-Dateien', paragraphs: [
      'Die Web-Version und die Update-Dateien der Desktop-Anwendung werden über einen Content-Delivery-Anbieter ausgeliefert. Dabei werden Verbindungsdaten (IP-Adresse, Zeitpunkt, abgerufene Datei, Browser- oder Systemkennung) verarbeitet, jedoch keine Finanzdaten. Rechtsgrundlage ist unser berechtigtes Interesse an einer sicheren und zuverlässigen Auslieferung (Art. 6 Abs. 1 lit. f DSGVO).',
    ] },
    { heading: '4. Lokale Anmeldung und Verschlüsselung', paragraphs: [
      'Mit der lokalen Anmeldung werden deine Daten auf dem Gerät mit AES-256-GCM verschlüsselt. Der Datenschlüssel wird mit PBKDF2-SHA256 (600.000 Iterationen) aus deinem Passwort bzw. Wiederherstellungscode geschützt und nie im Klartext gespeichert.',
      'Die Anmeldekonfiguration bleibt auf dem Gerät und wird nicht in Sicherungen exportiert.',
    ] },
    { heading: '5. Gerätesynchronisation und Cloud-Sync', paragraphs: [
      'Die Sync-Datei „.vnsync“ wird auf deinem Gerät mit AES-256-GCM verschlüsselt und ist ohne das Sync-Passwort nicht lesbar.',
      'Für die optionale Cloud-Synchronisation „Auf allen Geräten“ wird Supabase als Auftragsverarbeiter mit Servern in der EU eingesetzt. Gespeichert werden die E-Mail-Adresse, ein Passwort-Hash, technische Anmeldedaten und der bereits verschlüsselte Datenblock, den weder der Anbieter der Anwendung noch Supabase lesen kann. Für eine etwaige Übermittlung in die USA gelten Standardvertragsklauseln. Das Konto wird auf Wunsch gelöscht.',
    ] },
    { heading: '6. Optionale Bankanbindung', paragraphs: [
      'Die Bankanbindung erfolgt über Enable Banking Oy (Finnland), einen nach PSD2 zugelassenen Kontoinformationsdienst. Anmeldung, PIN und TAN gibst du nur auf der Seite deiner Bank ein. Abgerufene Daten bleiben auf deinem Gerät und werden erst nach deiner Bestätigung übernommen. Es gelten zusätzlich deine eigenen Vereinbarungen mit dem Anbieter und der Bank.',
    ] },
    { heading: '7. Optionale Wertpapierkurse', paragraphs: [
      'Kurse werden von der Tradegate Exchange GmbH nur abgerufen, wenn du „Kurse abrufen“ antippst. Übermittelt werden nur ISINs und deine IP-Adresse, keine Stückzahlen, Beträge oder Namen.',
    ] },
    { heading: '8. Optionaler KI-Scanner und Spracheingabe', paragraphs: [
      'Die Texterkennung läuft standardmäßig auf deinem Gerät. Nur wenn du in den Einstellungen einen KI-Dienst verbindest und einen Scan startest, sendet das lokale KI-Gateway das Bild oder den Text an den gewählten Anbieter (zum Beispiel Google Gemini API oder OpenAI) mit deinem eigenen Schlüssel. Die Einwilligung kannst du durch Abschalten des Dienstes widerrufen. Bitte keine Dokumente mit Gesundheits- oder anderen sensiblen Daten verwenden.',
      'Bei der optionalen Spracheingabe nutzt die Anwendung die Spracherkennung des Browsers oder von Windows WebView; deren Hersteller kann die Aufnahme erhalten. Die Anwendung erhält nur den erkannten Text und speichert keine Audiodaten.',
    ] },
    { heading: '9. Benachrichtigungen', paragraphs: [
      'Benachrichtigungen werden lokal erzeugt und über das Benachrichtigungssystem von Windows oder des Browsers angezeigt. Ein Push-Dienst eines anderen Anbieters wird nicht verwendet.',
    ] },
    { heading: '10. Speicherdauer und deine Rechte (Art. 15–21, 77 DSGVO)', paragraphs: [
      'Lokale Daten bleiben gespeichert, bis du sie in den Einstellungen löschst oder die Anwendung bzw. die Browserdaten entfernst. Cloud-Daten werden mit dem Konto gelöscht.',
      'Du hast das Recht auf Auskunft, Berichtigung, Löschung, Einschränkung der Verarbeitung, Datenübertragbarkeit, Widerspruch und Widerruf einer Einwilligung sowie das Recht auf Beschwerde bei einer Aufsichtsbehörde.',
    ] },
  ],
  nutzung: [
    { heading: '1. Gegenstand und Nutzungsrecht', paragraphs: [
      'Du erhältst ein einfaches, nicht übertragbares Recht, die Software auf deinen eigenen Geräten für private Zwecke zu nutzen. Die Software wird ohne Anspruch auf Verfügbarkeit, bestimmte Funktionen oder Updates bereitgestellt; Funktionen können sich ändern oder entfallen.',
    ] },
    { heading: '2. Verantwortung für Daten und Zugang', paragraphs: [
      'Du bist für regelmäßige Sicherungen verantwortlich, etwa als JSON-Sicherung oder verschlüsselte „.vnsync“-Datei, und für die sichere Aufbewahrung deiner Passwörter und Wiederherstellungscodes. Sind beide verloren, können verschlüsselte Daten nicht wiederhergestellt werden.',
    ] },
    { heading: '3. Keine Beratung, keine Gewähr für Ergebnisse', paragraphs: [
      '„Frei verfügbar“, Prognosen, Szenarien, Stresstests, Vertragsanalysen und Kündigungsvorlagen sind Berechnungen auf Grundlage deiner Eingaben. Daten anderer Anbieter wie Bankbuchungen, Wertpapierkurse und KI-Ergebnisse können verspätet, unvollständig oder falsch sein.',
    ] },
    { heading: '4. Optionale Dienste anderer Anbieter', paragraphs: [
      'Cloud-Sync, Bankanbindung, Kursabruf und KI-Scanner sind freiwillig und können jederzeit abgeschaltet werden. Ergänzend gelten die Bedingungen der jeweiligen Anbieter.',
    ] },
    { heading: '5. Haftung', paragraphs: [
      'Wir haften unbeschränkt bei Vorsatz, grober Fahrlässigkeit, bei Verletzung von Leben, Körper oder Gesundheit sowie nach dem Produkthaftungsgesetz. Im Übrigen ist die Haftung bei unentgeltlicher Nutzung entsprechend §§ 521, 599 BGB ausgeschlossen. Für Datenverlust haften wir nur bis zu dem Aufwand, der bei regelmäßiger Sicherung für die Wiederherstellung angefallen wäre.',
    ] },
    { heading: '6. Schlussbestimmungen', paragraphs: [
      'Es gilt deutsches Recht unter Ausschluss des UN-Kaufrechts; zwingende Verbraucherschutzvorschriften deines Aufenthaltsstaats bleiben unberührt. Sollte eine Bestimmung unwirksam sein, bleibt der Rest wirksam. Ändern sich diese Bedingungen, bitten wir in der Anwendung erneut um deine Zustimmung.',
    ] },
  ],
  hinweis: [
    { heading: 'Keine Anlage-, Finanz-, Steuer- oder Rechtsberatung', paragraphs: [
      'VELLANORDA ist ein persönliches Planungs- und Visualisierungswerkzeug. Alle Zahlen, insbesondere „Frei verfügbar“, Datumsprognosen, Szenarien, Vertragsanalysen und Kaufkraftvergleiche, beruhen ausschließlich auf deinen eigenen Eingaben und Annahmen.',
      'Die Anwendung ersetzt keine individuelle Beratung und garantiert keine künftigen Kontostände, Renditen oder Zahlungseingänge. Entscheidungen triffst du selbst.',
    ] },
  ],
};
