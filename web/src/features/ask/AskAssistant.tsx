'use client';
// The ask drawer: questions in everyday German, answered from the plan on this device.
import Link from 'next/link';
import { Send } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef, useState, type FormEvent } from 'react';
import { Modal } from '@/components/ui/Modal';
import { tr } from '@/lib/i18n';
import { usePlan } from '@/features/store';
import { readCategoryRules } from '@/features/categories/rules';
import type { OverlayProps } from '@/components/overlays';
import { answerQuestion, type Answer } from './answer';
import type { Suggestion } from './parse';
import './ask.css';

export interface AskTurn { id: number; question: string; answer: Answer }

export const maxTurns = 20;

export const askExamples = [
  'Wie viel kann ich ausgeben?',
  'Kann ich mir ein Handy für 899 € leisten?',
  'Wie viel habe ich Ende des Monats?',
  'Wie viel gebe ich für Streaming aus?',
  'Was wird als Nächstes abgebucht?',
  'Wo kann ich sparen?',
] as const;

/** The conversation after one more question: the newest turns only. */
export function appendTurn(turns: readonly AskTurn[], turn: AskTurn): AskTurn[] {
  return [...turns, turn].slice(-maxTurns);
}

/** The intent a follow-up question is read against: that of the newest answer that has one. */
export function earlierIntent(turns: readonly AskTurn[]) {
  for (let i = turns.length - 1; i >= 0; i--) if (turns[i].answer.intent) return turns[i].answer.intent ?? null;
  return null;
}

export function AskAssistant({ open, onClose }: OverlayProps) {
  const { plan } = usePlan();
  const [turns, setTurns] = useState<AskTurn[]>([]);
  const [text, setText] = useState('');
  const counter = useRef(0);
  const field = useRef<HTMLInputElement>(null);
  const log = useRef<HTMLDivElement>(null);
  // Where the caret goes once a suggestion's question is in the field.
  const caret = useRef<number | null>(null);

  useLayoutEffect(() => {
    const input = field.current;
    if (caret.current === null || !input) return;
    input.focus();
    input.setSelectionRange(caret.current, caret.current);
    caret.current = null;
  }, [text]);

  useEffect(() => {
    const el = log.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [turns]);

  const ask = (question: string) => {
    const trimmed = question.trim();
    if (!trimmed) return;
    let answer: Answer;
    try {
      answer = answerQuestion(plan, trimmed, earlierIntent(turns), undefined, readCategoryRules());
    } catch {
      answer = {
        kind: 'unknown',
        text: tr('Dazu konnte ich gerade nichts berechnen. Prüf, ob dein Plan vollständig ist.', 'I could not calculate anything for that right now. Check whether your plan is complete.'),
        rows: [],
      };
    }
    counter.current += 1;
    setTurns((list) => appendTurn(list, { id: counter.current, question: trimmed, answer }));
    setText('');
    field.current?.focus();
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    ask(text);
  };

  const suggest = (s: Suggestion) => {
    if (!s.needsAmount) { ask(s.question); return; }
    const value = s.question.replace('… ', '');
    caret.current = value.indexOf('€');
    setText(value);
  };

  return (
    <Modal open={open} onClose={onClose} variant="drawer" className="ask-drawer" title={tr('Frag VELLANORDA', 'Ask VELLANORDA')}
      description={tr('Antworten aus deinem eigenen Plan. Gerechnet auf diesem Gerät – deine Frage verlässt es nicht.', 'Answers from your own plan. Calculated on this device – your question never leaves it. Questions and answers are in German.')}>
      <div className="ask-log" ref={log} aria-live="polite">
        {turns.length === 0 ? (
          <div className="ask-examples">
            <p className="muted">{tr('Frag einfach in deinen Worten, zum Beispiel:', 'Just ask in your own words (in German), for example:')}</p>
            <div className="ask-example-list" lang="de">
              {askExamples.map((q) => <button key={q} type="button" className="ask-chip" onClick={() => ask(q)}>{q}</button>)}
            </div>
          </div>
        ) : turns.map((turn) => (
          <article key={turn.id} className="ask-turn" lang="de">
            <p className="ask-question">{turn.question}</p>
            <div className="ask-answer">
              <p>{turn.answer.text}</p>
              {turn.answer.rows.length > 0 ? (
                <dl className="ask-rows">
                  {turn.answer.rows.map((row, i) => <div key={`${row.label}-${i}`}><dt>{row.label}</dt><dd>{row.value}</dd></div>)}
                </dl>
              ) : null}
              {turn.answer.suggestions?.length ? (
                <div className="ask-suggestions">
                  <span className="muted" lang={tr('de', 'en')}>{tr('Meintest du', 'Did you mean')}</span>
                  {turn.answer.suggestions.map((s) => (
                    <button key={s.question} type="button" className="ask-chip" onClick={() => suggest(s)}>{s.question}</button>
                  ))}
                </div>
              ) : null}
              {turn.answer.link ? <Link className="ask-link" href={turn.answer.link.href} onClick={onClose}>{turn.answer.link.label}</Link> : null}
            </div>
          </article>
        ))}
      </div>
      <form className="ask-form" onSubmit={submit}>
        <label className="visually-hidden" htmlFor="ask-input">{tr('Deine Frage', 'Your question')}</label>
        <input ref={field} id="ask-input" type="text" lang="de" maxLength={200} autoComplete="off" enterKeyHint="send" value={text}
          placeholder="z. B. Kann ich mir ein Handy für 899 € leisten?" onChange={(e) => setText(e.target.value)} />
        <button type="submit" className="button primary" disabled={text.trim() === ''} aria-label={tr('Frage senden', 'Send question')} title={tr('Frage senden', 'Send question')}>
          <Send size={16} aria-hidden />
        </button>
      </form>
      <p className="ask-foot muted">{tr('Rechnet mit deinen Eingaben. Keine Anlage- oder Finanzberatung.', 'Calculates with your entries. No investment or financial advice.')}</p>
    </Modal>
  );
}
