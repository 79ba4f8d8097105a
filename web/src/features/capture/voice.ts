// Speech recognition for quick capture: the browser's recogniser (standard or prefixed), the
// user's consent to it, and one recording that hands over the transcript.
import { tr } from '@/lib/i18n';

export const voiceConsentKey = 'vellanorda-voice-consent';

interface RecognitionResultLike { isFinal: boolean; 0?: { transcript: string }; length?: number }
interface RecognitionEventLike { results: ArrayLike<RecognitionResultLike> }
interface RecognitionErrorLike { error?: string }

/** The part of the browser's recogniser this feature uses. */
export interface RecognitionLike {
  lang: string;
  interimResults: boolean;
  continuous: boolean;
  maxAlternatives: number;
  onresult: ((event: RecognitionEventLike) => void) | null;
  onerror: ((event: RecognitionErrorLike) => void) | null;
  onend: (() => void) | null;
  start(): void;
  stop(): void;
}
export type RecognitionConstructor = new () => RecognitionLike;

/** The recogniser's constructor, standard or prefixed; null where the browser has none. */
export function speechRecognitionConstructor(scope: unknown = typeof window === 'undefined' ? undefined : window): RecognitionConstructor | null {
  if (!scope || typeof scope !== 'object') return null;
  const s = scope as { SpeechRecognition?: unknown; webkitSpeechRecognition?: unknown };
  const ctor = s.SpeechRecognition ?? s.webkitSpeechRecognition;
  return typeof ctor === 'function' ? (ctor as RecognitionConstructor) : null;
}

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

let memoryConsent = false;

export function hasVoiceConsent(): boolean {
  try {
    const s = storage();
    if (s) return s.getItem(voiceConsentKey) === 'yes' || memoryConsent;
  } catch {
    /* blocked storage: the choice of this page counts */
  }
  return memoryConsent;
}

export function setVoiceConsent(on: boolean): void {
  memoryConsent = on;
  try {
    const s = storage();
    if (on) s?.setItem(voiceConsentKey, 'yes');
    else s?.removeItem(voiceConsentKey);
  } catch {
    /* blocked storage: the choice holds for this page only */
  }
}

const speechErrorTexts: Readonly<Record<string, readonly [string, string]>> = {
  'not-allowed': ['Mikrofonzugriff wurde nicht erlaubt.', 'Microphone access was not allowed.'],
  'service-not-allowed': ['Die Spracherkennung ist auf diesem Gerät nicht freigegeben.', 'Speech recognition is not enabled on this device.'],
  'audio-capture': ['Kein Mikrofon gefunden.', 'No microphone found.'],
  network: ['Die Spracherkennung ist nicht erreichbar (offline oder blockiert).', 'Speech recognition is not reachable (offline or blocked).'],
  'no-speech': ['Nichts gehört – bitte noch einmal versuchen.', 'Nothing heard – please try again.'],
  aborted: ['Aufnahme beendet.', 'Recording stopped.'],
  'language-not-supported': ['Deutsch wird von dieser Spracherkennung nicht unterstützt.', 'German is not supported by this speech recognition.'],
};

/** The message for an error code of the recogniser, in the current language. */
export function speechErrorMessage(code: string | undefined): string {
  const texts = code ? speechErrorTexts[code] : undefined;
  return texts ? tr(texts[0], texts[1]) : tr('Die Spracherkennung hat einen Fehler gemeldet.', 'Speech recognition reported an error.');
}

export const maxTranscriptLength = 300;

/** All results joined, trimmed and cut; `final` when any result is final. */
export function readTranscript(results: ArrayLike<RecognitionResultLike>): { text: string; final: boolean } {
  let text = '';
  let final = false;
  for (let i = 0; i < results.length; i++) {
    const r = results[i];
    text += r?.[0]?.transcript ?? '';
    if (r?.isFinal) final = true;
  }
  return { text: text.trim().slice(0, maxTranscriptLength), final };
}

export interface VoiceHandlers {
  onTranscript: (text: string, final: boolean) => void;
  onError: (message: string) => void;
  onEnd: () => void;
}

/** Starts one German recording; returns the recogniser (stop it to end). Throws a message when it cannot start. */
export function startVoiceCapture(handlers: VoiceHandlers, ctor: RecognitionConstructor | null = speechRecognitionConstructor()): RecognitionLike {
  if (!ctor) throw new Error(tr('Keine Spracherkennung verfügbar.', 'No speech recognition available.'));
  if (!hasVoiceConsent()) throw new Error(tr('Bitte zuerst der Spracherkennung zustimmen.', 'Please agree to speech recognition first.'));
  const recogniser = new ctor();
  recogniser.lang = 'de-DE';
  recogniser.interimResults = true;
  recogniser.continuous = false;
  recogniser.maxAlternatives = 1;
  recogniser.onresult = (event) => {
    const { text, final } = readTranscript(event.results);
    handlers.onTranscript(text, final);
  };
  recogniser.onerror = (event) => {
    handlers.onError(speechErrorMessage(event.error));
    handlers.onEnd();
  };
  recogniser.onend = () => handlers.onEnd();
  recogniser.start();
  return recogniser;
}
