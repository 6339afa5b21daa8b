// The welcome after a first sign-in with a new password: the first steps of a community,
// each shown only to a role that can open the page it points to.

import { PartyPopper } from 'lucide-react';
import { Dialog } from '../../../components/Dialog';
import { Button } from '../../../components/ui/button';

interface Step {
  title: string;
  before: string;
  bold: string;
  after: string;
  /** The page it points to is open to administrators only. */
  adminOnly?: boolean;
}

const STEPS: Step[] = [
  {
    adminOnly: true,
    title: 'Definir el día de corte y las plantillas',
    before: 'Ve a ',
    bold: 'Configuración',
    after: ' para establecer el día del mes límite de pago y personalizar las notificaciones automáticas.',
  },
  {
    adminOnly: true,
    title: 'Importar residencias y saldos iniciales',
    before: 'Sube tu planilla Excel en la sección de ',
    bold: 'Importar',
    after: ' para crear todas las casas y sus historiales de pago al instante.',
  },
  {
    title: 'Gestionar el libro mayor y la conciliación',
    before: 'Registra ingresos y gastos en el ',
    bold: 'Libro Mayor',
    after: ' y compara los saldos con el extracto real de tu banco.',
  },
  {
    adminOnly: true,
    title: 'Invitar al equipo de trabajo',
    before: 'Suma a otros administradores o tesoreros desde ',
    bold: 'Staff',
    after: ' para co-gestionar la comunidad de forma coordinada.',
  },
];

export interface WelcomeDialogProps {
  open: boolean;
  userName: string;
  communityName: string;
  /** The signed-in role ("admin", "treasurer"); without one only the steps open to everyone show. */
  role: string | null | undefined;
  onClose: () => void;
}

/** The steps a role can follow: a treasurer is not pointed to pages only administrators open. */
export function welcomeSteps(role: string | null | undefined): Step[] {
  return STEPS.filter((step) => !step.adminOnly || role === 'admin');
}

export function WelcomeDialog({ open, userName, communityName, role, onClose }: WelcomeDialogProps) {
  return (
    <Dialog
      open={open}
      alert
      onOpenChange={(next) => {
        if (!next) onClose();
      }}
      title={<span className="block text-center">¡Te damos la bienvenida, {userName}!</span>}
      description={
        communityName ? (
          <span className="block text-center">
            Tu cuenta para <strong>{communityName}</strong> fue creada con éxito. Sigue esta guía rápida para configurar tu
            comunidad en pocos pasos:
          </span>
        ) : (
          <span className="block text-center">
            Tu cuenta fue creada con éxito. Sigue esta guía rápida para empezar a utilizar Tolvia:
          </span>
        )
      }
      size="lg"
    >
      <div className="flex justify-center">
        <PartyPopper className="size-10 text-primary" aria-hidden="true" />
      </div>
      <p className="text-sm font-medium">Puntos clave para iniciar (Happy Path):</p>
      <ol className="space-y-3">
        {welcomeSteps(role).map((step, i) => (
          <li key={step.title} className="flex gap-3 text-sm">
            <span className="flex size-6 shrink-0 items-center justify-center rounded-full bg-primary text-xs text-primary-foreground">
              {i + 1}
            </span>
            <span>
              <span className="block font-medium">{step.title}</span>
              <span className="text-muted-foreground">
                {step.before}
                <strong>{step.bold}</strong>
                {step.after}
              </span>
            </span>
          </li>
        ))}
      </ol>
      <div className="flex justify-center">
        <Button onClick={onClose}>¡Empecemos!</Button>
      </div>
    </Dialog>
  );
}
